// The operations of the release service.

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/trim.h"
#include "base/url.h"
#include "client/client.h"

namespace vesk::client {

namespace {

using Members = std::vector<std::pair<std::string, JSONValue>>;

// The app name is escaped as a single segment, so "my app/two" becomes "my%20app%2Ftwo" and cannot
// add a path level.
std::string appPath(const std::string& app) { return "/v1/apps/" + escapePathSegment(app); }

// Only the name, digest and size are sent, in that order; the asset's other field stays local.
JSONValue assetJSON(const Asset& a) {
  return JSONValue::object({{"name", JSONValue::string(a.Name)},
                            {"sha256", JSONValue::string(a.SHA256)},
                            {"size", JSONValue::integer(a.Size)}});
}

// The closure holds out by reference, so out must outlive every call of it; releaseCall keeps both
// in one frame. Fields that are missing or null keep out's defaults.
Client::Decode releaseDecoder(ReleaseResult& out) {
  return [&out](const JSONValue& v) {
    Decoder d;
    d.object(v, "ReleaseResult",
             {{"release_id", [&](const JSONValue& x) { d.string(x, out.ReleaseID, "ReleaseResult.release_id"); }},
              {"seq", [&](const JSONValue& x) { d.int64(x, out.Seq, "ReleaseResult.seq"); }}});
    return d.status();
  };
}

// Shared by Publish, Promote, Rollback and Revert. A non-empty Status from call is returned as the
// error; otherwise the decoded result is returned. body may be null, in which case the request
// carries no body.
Result<ReleaseResult> releaseCall(const Client& c, const Context& ctx, const std::string& method,
                                  const std::string& path, const JSONValue* body) {
  ReleaseResult out;
  Client::Decode decode = releaseDecoder(out);
  if (Status err = c.call(ctx, method, path, body, &decode)) return *err;
  return out;
}

// The file being uploaded, read as a stream.
class FileBody : public Body {
 public:
  // Takes ownership of f: the destructor closes it, so a FileBody must outlive any request that
  // reads from it.
  FileBody(std::FILE* f, std::string path) : f_(f), path_(std::move(path)) {}
  ~FileBody() override { std::fclose(f_); }
  Result<size_t> read(char* buf, size_t n) override {
    size_t k = std::fread(buf, 1, n, f_);
    // A read of 0 bytes with no error flag means end of file. A short read followed by an error
    // returns its bytes first, and the next call reports the error.
    if (k == 0 && std::ferror(f_)) return systemError("read", path_, errno);
    return k;
  }
  Status rewind() override {
    // Clearing the end-of-file and error flags after the seek lets the body be read again from its
    // first byte.
    if (std::fseek(f_, 0, SEEK_SET) != 0) return systemError("seek", path_, errno);
    std::clearerr(f_);
    return std::nullopt;
  }

 private:
  std::FILE* f_;
  std::string path_;
};

}  // namespace

// Platform and channel are each escaped; action is appended as it is. An empty channel yields an
// empty segment ("//").
std::string channelPath(const std::string& app, const std::string& platform, const std::string& channel,
                        const std::string& action) {
  return appPath(app) + "/channels/" + escapePathSegment(platform) + "/" + escapePathSegment(channel) +
         "/" + action;
}

std::string canonicalHeaderName(const std::string& name) {
  for (char c : name) {
    unsigned char b = static_cast<unsigned char>(c);
    // c != 0 matters because strchr would otherwise find the literal's terminating NUL. A byte of
    // 0x80 or above fails isalnum here, so names holding UTF-8 come back unchanged.
    bool token = std::isalnum(b) || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c));
    if (!token) return name;
  }
  std::string out = name;
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Any character other than a dash ends the capital, so "a1-b2" gives "A1-B2" and "CONTENT-MD5"
    // gives "Content-Md5".
    upper = c == '-';
  }
  return out;
}

Result<std::vector<Upload>> Client::PlanBlobs(const Context& ctx, const std::string& app,
                                              const std::vector<Asset>& assets) const {
  // Every asset is listed, duplicates included; an empty list is sent as "blobs":[].
  std::vector<JSONValue> wants;
  wants.reserve(assets.size());
  for (const Asset& a : assets)
    wants.push_back(JSONValue::object({{"sha256", JSONValue::string(a.SHA256)}, {"size", JSONValue::integer(a.Size)}}));
  JSONValue body = JSONValue::object({{"blobs", JSONValue::array(std::move(wants))}});

  std::vector<Upload> uploads;
  Decode decode = [&uploads](const JSONValue& v) {
    Decoder d;
    d.object(v, "plan", {{"uploads", [&](const JSONValue& list) {
                            d.list(list, uploads, "plan.uploads", [&](const JSONValue& item, Upload& u) {
                              d.object(item, "Upload",
                                       {{"sha256", [&](const JSONValue& x) { d.string(x, u.SHA256, "Upload.sha256"); }},
                                        {"url", [&](const JSONValue& x) { d.string(x, u.URL, "Upload.url"); }},
                                        {"headers", [&](const JSONValue& x) {
                                           d.stringMap(x, u.Headers, "Upload.headers");
                                         }}});
                            });
                          }}});
    return d.status();
  };
  if (Status err = call(ctx, "POST", appPath(app) + "/blobs/plan", &body, &decode)) return *err;
  return uploads;
}

// Streams the file at path to a URL taken from the plan, with the plan's headers and without the
// client's token. Content-Length is size; when the file holds more or fewer bytes, the send fails.
Status Client::PutBlob(const Context& ctx, const std::string& digest, const std::string& url,
                       const std::map<std::string, std::string>& headers, int64_t size,
                       const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return systemError("open", path, errno);
  FileBody body(f, path);

  Request req;
  req.method = "PUT";
  req.url = url;
  req.body = &body;
  req.length = size;
  // Only the first 4096 bytes of an error answer are read.
  req.maxAnswer = 4096;
  // A 2xx answer's body is never read, so a body that breaks off after a success does not fail the
  // upload.
  req.skipSuccessBody = true;
  for (const auto& [name, value] : headers) {
    std::string canon = canonicalHeaderName(name);
    // The plan cannot override the length taken from size; "content-length: 999" is dropped.
    if (canon == "Content-Length") continue;
    bool replaced = false;
    // Different plan names can share one canonical form. The map is sorted by bytes, so with
    // "X-Id" and "x-id" the value of "x-id", which comes later, is kept.
    for (auto& h : req.headers) {
      if (h.first == canon) {
        h.second = value;
        replaced = true;
      }
    }
    if (!replaced) req.headers.emplace_back(canon, value);
  }
  Result<Response> resp = http_->send(ctx, req);
  if (!resp) return resp.error();
  // A body that breaks off is no failure here: what came is used.
  if (resp->status >= 200 && resp->status <= 299) return std::nullopt;
  return makeError("upload " + digest + ": " + std::to_string(resp->status) + " " + trimSpace(resp->body));
}

Result<ReleaseResult> Client::Publish(const Context& ctx, const std::string& app, const PublishBody& b) const {
  // A default JSONValue is written as null, so an unset list or config is sent as null, while a
  // set but empty one is sent as [] or {}.
  JSONValue assets;
  if (b.assets) {
    assets.kind = JSONValue::Kind::Array;
    for (const Asset& a : *b.assets) assets.items.push_back(assetJSON(a));
  }
  JSONValue config;
  if (b.config) {
    config.kind = JSONValue::Kind::Object;
    // Config values are raw JSON texts and are written verbatim, in the object's own order.
    for (const auto& [name, value] : *b.config) config.members.emplace_back(name, value);
  }
  JSONValue body = JSONValue::object({{"assets", std::move(assets)},
                                      {"channel", JSONValue::string(b.channel)},
                                      {"config", std::move(config)},
                                      {"platform", JSONValue::string(b.platform)},
                                      {"rollout", JSONValue::integer(b.rollout)},
                                      {"runtime", JSONValue::string(b.runtime)}});
  return releaseCall(*this, ctx, "POST", appPath(app) + "/releases", &body);
}

Result<ReleaseResult> Client::Promote(const Context& ctx, const std::string& app, const std::string& release,
                                      const std::string& channel, int64_t rollout) const {
  JSONValue body = JSONValue::object({{"channel", JSONValue::string(channel)}, {"rollout", JSONValue::integer(rollout)}});
  return releaseCall(*this, ctx, "POST", appPath(app) + "/releases/" + escapePathSegment(release) + "/promote", &body);
}

Status Client::Rollout(const Context& ctx, const std::string& app, const std::string& platform,
                       const std::string& channel, int64_t rollout) const {
  JSONValue body = JSONValue::object({{"rollout", JSONValue::integer(rollout)}});
  // No decoder is passed, so any success answer is accepted whatever its body, even if it is not
  // JSON.
  return call(ctx, "PUT", channelPath(app, platform, channel, "rollout"), &body, nullptr);
}

Result<ReleaseResult> Client::Rollback(const Context& ctx, const std::string& app, const std::string& platform,
                                       const std::string& channel) const {
  // These carry no body, so the request has Content-Length 0 and no Content-Type.
  return releaseCall(*this, ctx, "POST", channelPath(app, platform, channel, "rollback"), nullptr);
}

Result<ReleaseResult> Client::Revert(const Context& ctx, const std::string& app, const std::string& platform,
                                     const std::string& channel) const {
  return releaseCall(*this, ctx, "POST", channelPath(app, platform, channel, "revert"), nullptr);
}

}  // namespace vesk::client
