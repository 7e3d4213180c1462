#pragma once
// The HTTP face of the service: the release API under /v1/apps/, which takes
// the bearer API key, and the blob uploads under /upload/, which take the
// one-time token of the upload URL instead.
//
//   POST /v1/apps/{app}/blobs/plan                          which blobs to send
//   POST /v1/apps/{app}/releases                            publish
//   GET  /v1/apps/{app}/releases/{release}                  one release
//   POST /v1/apps/{app}/releases/{release}/promote          copy to a channel
//   GET  /v1/apps/{app}/channels/{platform}/{channel}       channel history
//   PUT  /v1/apps/{app}/channels/{platform}/{channel}/rollout
//   POST /v1/apps/{app}/channels/{platform}/{channel}/rollback
//   POST /v1/apps/{app}/channels/{platform}/{channel}/revert
//   PUT  /upload/{sha256}?token=...                         blob bytes
//
// Any app id is accepted: an app comes into being with its first release.

#include <string>
#include <string_view>

#include "blobs.h"
#include "store.h"

namespace httplib {
class Server;
}

namespace vesk::service {

struct Service {
  Store& store;
  BlobStore& blobs;
  UploadTokens& tokens;
  std::string key;        // the one accepted API key
  std::string scheme;     // "http" or "https", for upload URLs
  std::string authority;  // host:port for upload URLs of requests without Host
};

void installRoutes(httplib::Server& server, Service& service);

// logLine is the line logged for one request: method, path without the query
// (which may hold an upload token) and status.
std::string logLine(std::string_view method, std::string_view target, int status);

}  // namespace vesk::service
