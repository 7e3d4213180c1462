#pragma once
// The release-service client: base URL, API key and one HTTP transport,
// and the operations of the service.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/asset.h"
#include "base/context.h"
#include "base/error.h"
#include "client/json.h"
#include "client/transport.h"

namespace vesk::client {

// The error of an answer outside 200-299.
struct APIError {
  int Status = 0;
  std::string Message;  // the service's "error" text or the reason phrase

  std::string text() const;  // "api: <status> <message>"
  Error error() const;
};

// asAPIError gives the APIError that err was made from, if it was.
std::optional<APIError> asAPIError(const Error& err);

// One blob the service lacks, from the plan answer.
struct Upload {
  std::string SHA256;
  std::string URL;
  std::map<std::string, std::string> Headers;
};

struct ReleaseResult {
  std::string ReleaseID;
  int64_t Seq = 0;
};

// The members of a publish request.
struct PublishBody {
  std::optional<std::vector<Asset>> assets;  // none: null
  std::string channel;
  std::optional<RawObject> config;  // none: null
  std::string platform;
  int64_t rollout = 0;
  std::string runtime;
};

class Client {
 public:
  // Fills a destination from a success answer; gives the first type error.
  using Decode = std::function<Status(const JSONValue&)>;

  const std::string& base() const { return base_; }

  // call sends one authenticated request to base + path (path already
  // escaped). body, when given, goes as JSON; result, when given, decodes a
  // non-empty success answer.
  Status call(const Context& ctx, const std::string& method, const std::string& path,
              const JSONValue* body, const Decode* result) const;

  Result<std::vector<Upload>> PlanBlobs(const Context& ctx, const std::string& app,
                                        const std::vector<Asset>& assets) const;
  // PutBlob streams the file at path to an upload URL, without the API key.
  Status PutBlob(const Context& ctx, const std::string& digest, const std::string& url,
                 const std::map<std::string, std::string>& headers, int64_t size,
                 const std::string& path) const;
  Result<ReleaseResult> Publish(const Context& ctx, const std::string& app, const PublishBody& body) const;
  Result<ReleaseResult> Promote(const Context& ctx, const std::string& app, const std::string& release,
                                const std::string& channel, int64_t rollout) const;
  Status Rollout(const Context& ctx, const std::string& app, const std::string& platform,
                 const std::string& channel, int64_t rollout) const;
  Result<ReleaseResult> Rollback(const Context& ctx, const std::string& app, const std::string& platform,
                                 const std::string& channel) const;
  Result<ReleaseResult> Revert(const Context& ctx, const std::string& app, const std::string& platform,
                               const std::string& channel) const;

 private:
  friend Result<Client> NewClient(const std::string& base, const std::string& key);
  Client() = default;

  std::string base_;
  std::string key_;
  std::shared_ptr<Transport> http_;
};

// NewClient refuses a base URL without scheme and host, and one that is not
// https unless its host is exactly localhost or 127.0.0.1.
Result<Client> NewClient(const std::string& base, const std::string& key);

// channelPath is /v1/apps/{app}/channels/{platform}/{channel}/{action} with
// the first three escaped as path segments.
std::string channelPath(const std::string& app, const std::string& platform, const std::string& channel,
                        const std::string& action);

// canonicalHeaderName upper-cases the first letter and each letter after a
// hyphen and lower-cases the rest; a name with a byte that a header name
// can't hold is given back unchanged.
std::string canonicalHeaderName(const std::string& name);

}  // namespace vesk::client
