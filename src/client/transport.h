#pragma once
// The HTTP transport under the client: one request at a time, redirects
// followed as a browser does (at most 10) without ever carrying the
// Authorization header to another scheme, host or port, an overall time
// limit per request that covers the redirects, proxy settings from the
// environment, connections kept between requests, no cookies.
//
// Host, Transfer-Encoding and Trailer among the headers are left out: the
// transport sets them itself.
//
// Error texts name the method and the URL without its query, user
// information or fragment (upload URLs carry signatures), e.g.
//   PUT "https://host/path": connection refused
// A request aborted by the context, or started after it was cancelled,
// fails with kind Interrupted.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace vesk::client {

// A request body read as a stream.
class Body {
 public:
  virtual ~Body() = default;
  // Reads up to n bytes; 0 means the end.
  virtual Result<size_t> read(char* buf, size_t n) = 0;
  // Starts over from the first byte, for a request that must be sent again.
  virtual Status rewind() = 0;
};

class StringBody : public Body {
 public:
  explicit StringBody(std::string data) : data_(std::move(data)) {}
  Result<size_t> read(char* buf, size_t n) override;
  Status rewind() override {
    pos_ = 0;
    return std::nullopt;
  }
  size_t size() const { return data_.size(); }

 private:
  std::string data_;
  size_t pos_ = 0;
};

struct Request {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // sent as given
  // The body, or none. Without one, POST, PUT and PATCH carry
  // Content-Length 0 and other methods no Content-Length at all.
  Body* body = nullptr;
  // Content-Length of the body. A body that yields fewer or more bytes
  // fails the request.
  int64_t length = 0;
  // At most this many bytes of the answer are read; the rest is not.
  size_t maxAnswer = 0;
  // When set, the body of an answer with a status of 200-299 is not read.
  bool skipSuccessBody = false;
};

struct Response {
  int status = 0;
  std::string body;
  // Set when the status and headers came but reading the body failed;
  // body then holds what was read before.
  Status bodyError;
};

class Transport {
 public:
  virtual ~Transport() = default;
  virtual Result<Response> send(const Context& ctx, const Request& req) = 0;
};

// newTransport gives the platform's transport with the given overall time
// limit per request. It loads nothing until its first request.
std::unique_ptr<Transport> newTransport(int timeoutSeconds = 300);

// displayURL is the URL as error texts show it: scheme, host and path.
std::string displayURL(const std::string& url);

}  // namespace vesk::client
