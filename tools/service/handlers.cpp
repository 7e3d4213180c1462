/*
 * Turns each HTTP request into one answer of the service. installRoutes sends every POST, PUT,
 * PATCH, DELETE and GET to handle, which splits and decodes the raw target and picks either the
 * upload endpoint or the v1 API. Api checks the bearer key, reads the body, routes on the decoded
 * segments, validates JSON bodies with the get* helpers, and calls the release store, the blob
 * store and the token list held in Service. Upload answers are plain text and all others JSON
 * built with rapidjson writers. Refusals read the body to its end first, so a kept-alive
 * connection stays in step.
 */
#include "handlers.h"

#include <httplib.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <optional>
#include <set>
#include <vector>

namespace vesk::service {

namespace {

using httplib::ContentReader;
using httplib::Request;
using httplib::Response;
using JSONWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The largest API request body kept; a publish of 1000 assets is far below.
constexpr size_t kMaxBody = 16 << 20;

// ---- answers ----

void sendJSON(Response& res, int status, const rapidjson::StringBuffer& buf) {
  res.status = status;
  res.set_content(std::string(buf.GetString(), buf.GetSize()), "application/json");
}

// The message goes through the rapidjson writer, which escapes quotes and control characters, so
// text such as a decoded channel name still yields valid JSON.
void sendError(Response& res, int status, const std::string& message) {
  rapidjson::StringBuffer buf;
  JSONWriter w(buf);
  w.StartObject();
  w.Key("error");
  w.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  w.EndObject();
  sendJSON(res, status, buf);
}

// Upload answers are plain text: the tool shows their body as it is.
void sendText(Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(message + "\n", "text/plain; charset=utf-8");
}

// This is the short answer of publish, promote, rollout, rollback and revert: only the id, the seq
// and the rollout.
void sendReleaseResult(Response& res, int status, const Release& r) {
  rapidjson::StringBuffer buf;
  JSONWriter w(buf);
  w.StartObject();
  w.Key("release_id");
  w.String(r.id.data(), static_cast<rapidjson::SizeType>(r.id.size()));
  w.Key("seq");
  w.Int64(r.seq);
  w.Key("rollout");
  w.Int(r.rollout);
  w.EndObject();
  sendJSON(res, status, buf);
}

void writeString(JSONWriter& w, const std::string& s) {
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

// Config and assets are held as compact JSON text and inserted as they are. The type argument only
// tells the writer what kind of value the text is, so the text must already be JSON of that type,
// which compact() output of a checked value is.
void writeRaw(JSONWriter& w, const std::optional<std::string>& raw,
              rapidjson::Type type) {
  if (raw)
    w.RawValue(raw->data(), raw->size(), type);
  else
    w.Null();
}

// An empty promotedFrom means the release was not promoted and is written as null.
void writeRelease(JSONWriter& w, const Release& r) {
  w.StartObject();
  w.Key("release_id");
  writeString(w, r.id);
  w.Key("app");
  writeString(w, r.app);
  w.Key("platform");
  writeString(w, r.platform);
  w.Key("channel");
  writeString(w, r.channel);
  w.Key("seq");
  w.Int64(r.seq);
  w.Key("kind");
  w.String(r.kind == ReleaseKind::Embedded ? "embedded" : "content");
  w.Key("runtime");
  writeString(w, r.runtime);
  w.Key("rollout");
  w.Int(r.rollout);
  w.Key("assets");
  writeRaw(w, r.assets, rapidjson::kArrayType);
  w.Key("config");
  writeRaw(w, r.config, rapidjson::kObjectType);
  w.Key("promoted_from");
  if (r.promotedFrom.empty())
    w.Null();
  else
    writeString(w, r.promotedFrom);
  w.Key("rolled_back");
  w.Bool(r.rolledBack);
  w.EndObject();
}

// ---- request paths ----

int hexValue(char c) {
  // Both letter cases are accepted, and any other character gives -1.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Refuses overlong forms (through kMin), code points above 0x10FFFF and surrogates. Example: C3 A9
// gives n 1 and cp (0x03 << 6) | 0x29 = 0xE9, at least 0x80, so it is accepted. C0 80 gives cp 0,
// below 0x80, so it is refused, and a lone FF matches no lead byte.
bool isValidUTF8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // All n continuation bytes after the lead byte must lie inside s.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// splitPath gives the decoded segments of a request target (without its
// leading "/" and its query), or nothing when a segment is not properly
// percent-encoded UTF-8.
std::optional<std::vector<std::string>> splitPath(std::string_view target) {
  // Example: "/v1/apps/a%2Fb/releases?x=1" gives v1, apps, a/b and releases. An encoded slash
  // stays inside its segment.
  target = target.substr(0, target.find('?'));
  if (target.empty() || target[0] != '/') return std::nullopt;
  target.remove_prefix(1);
  std::vector<std::string> segs;
  for (;;) {
    size_t slash = target.find('/');
    std::string_view raw = target.substr(0, slash);
    std::string seg;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '%') {
        seg += raw[i];
        continue;
      }
      // A '%' needs two more characters after it, so a "%4" at the end is refused.
      if (i + 2 >= raw.size()) return std::nullopt;
      int hi = hexValue(raw[i + 1]), lo = hexValue(raw[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      seg += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // The check runs on the decoded bytes, so %FF is refused here just like a raw invalid byte.
    if (!isValidUTF8(seg)) return std::nullopt;
    segs.push_back(std::move(seg));
    // Double or trailing slashes give empty segments, which the routes refuse where an id is
    // needed. "/" alone gives one empty segment.
    if (slash == std::string_view::npos) break;
    target.remove_prefix(slash + 1);
  }
  return segs;
}

// ---- request bodies ----

// readBody reads the whole request body, so that the connection stays usable
// whatever the answer, and keeps up to kMaxBody bytes of it when asked to.
struct Body {
  std::string data;
  bool ok = true;        // the body arrived in full
  bool tooLarge = false;
};

// With keep false the body is only drained. Passing kMaxBody drops what was kept and stops
// keeping, yet the callback still returns true so the rest is read. ok is the reader's result,
// false when the body ended early.
Body readBody(const ContentReader& reader, bool keep) {
  Body b;
  b.ok = reader([&](const char* p, size_t n) {
    if (!keep) return true;
    if (b.data.size() + n > kMaxBody) {
      b.tooLarge = true;
      keep = false;
      b.data.clear();
      return true;
    }
    b.data.append(p, n);
    return true;
  });
  return b;
}

using rapidjson::Value;

// Each getter gives an error text when the member is missing or of the
// wrong type, and nothing when it stored the value.
using Problem = std::optional<std::string>;

// A missing optional member leaves *out untouched, and an optional member may be empty. Example: a
// required channel of "" gives "channel must not be empty".
Problem getString(const Value& obj, const char* name, std::string* out,
                  bool required) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd()) {
    if (!required) return std::nullopt;
    return std::string(name) + " is required";
  }
  if (!it->value.IsString()) return std::string(name) + " must be a string";
  out->assign(it->value.GetString(), it->value.GetStringLength());
  if (required && out->empty()) return std::string(name) + " must not be empty";
  return std::nullopt;
}

// IsInt64 is false for "50" and for 50.5, so those fail just like -5 or 101.
Problem getPercent(const Value& obj, const char* name, int* out) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd()) return std::string(name) + " is required";
  const Value& v = it->value;
  if (!v.IsInt64() || v.GetInt64() < 0 || v.GetInt64() > 100)
    return std::string(name) + " must be a whole number from 0 to 100";
  *out = static_cast<int>(v.GetInt64());
  return std::nullopt;
}

// A size of 0 is allowed, for an empty blob.
Problem getSize(const Value& obj, const std::string& where, int64_t* out) {
  auto it = obj.FindMember("size");
  if (it == obj.MemberEnd() || !it->value.IsInt64() || it->value.GetInt64() < 0)
    return where + ".size must be a whole number of bytes";
  *out = it->value.GetInt64();
  return std::nullopt;
}

Problem getDigest(const Value& obj, const std::string& where, std::string* out) {
  auto it = obj.FindMember("sha256");
  if (it == obj.MemberEnd() || !it->value.IsString() ||
      !isDigest(std::string_view(it->value.GetString(), it->value.GetStringLength())))
    return where + ".sha256 must be 64 lower-case hexadecimal characters";
  out->assign(it->value.GetString(), it->value.GetStringLength());
  return std::nullopt;
}

// Writes a parsed value back out without whitespace; releases store this text.
std::string compact(const Value& v) {
  rapidjson::StringBuffer buf;
  JSONWriter w(buf);
  v.Accept(w);
  return std::string(buf.GetString(), buf.GetSize());
}

// ---- the API ----

class Api {
 public:
  Api(Service& svc, const Request& req, Response& res)
      : svc_(svc), req_(req), res_(res) {}

  // The key is checked before the body is read, so an unauthorized body is drained without being
  // kept. Body errors (incomplete or too large) are answered ahead of the 401.
  void serve(const std::vector<std::string>& seg, const ContentReader* reader) {
    bool authorized = checkKey();
    if (reader) {
      Body body = readBody(*reader, authorized);
      if (!body.ok) return sendError(res_, 400, "request body incomplete");
      if (body.tooLarge) return sendError(res_, 413, "request body too large");
      body_ = std::move(body.data);
    }
    if (!authorized) {
      res_.set_header("WWW-Authenticate", "Bearer");
      return sendError(res_, 401, "missing or invalid API key");
    }
    route(seg);
  }

 private:
  // The header must start with exactly "Bearer ", in that case and with one space. The rest is
  // compared with the service key through sameSecret. A missing header reads as empty and fails
  // the prefix test.
  bool checkKey() const {
    const std::string auth = req_.get_header_value("Authorization");
    const std::string_view prefix = "Bearer ";
    if (auth.compare(0, prefix.size(), prefix) != 0) return false;
    return sameSecret(std::string_view(auth).substr(prefix.size()), svc_.key);
  }

  // Segments arrive decoded, so an app id of "my app/two" is s[2]. A known path used with another
  // method gets 405 together with an Allow header.
  void route(const std::vector<std::string>& s) {
    size_t n = s.size();
    if (n < 4 || s[0] != "v1" || s[1] != "apps") return notFound();
    app_ = s[2];
    // An empty app segment, as in /v1/apps//releases, gets 400 rather than 404.
    if (app_.empty()) return sendError(res_, 400, "app must not be empty");
    const std::string& m = req_.method;
    if (n == 5 && s[3] == "blobs" && s[4] == "plan")
      return m == "POST" ? plan() : wrongMethod("POST");
    if (n == 4 && s[3] == "releases")
      return m == "POST" ? publish() : wrongMethod("POST");
    if (n == 5 && s[3] == "releases")
      return m == "GET" ? getRelease(s[4]) : wrongMethod("GET");
    if (n == 6 && s[3] == "releases" && s[5] == "promote")
      return m == "POST" ? promote(s[4]) : wrongMethod("POST");
    // A channel path has 6 segments for the view and 7 for an action; any other count is 404.
    if (s[3] != "channels" || (n != 6 && n != 7)) return notFound();
    const std::string &platform = s[4], &channel = s[5];
    if (platform.empty() || channel.empty())
      return sendError(res_, 400, "platform and channel must not be empty");
    if (n == 6) return m == "GET" ? getChannel(platform, channel) : wrongMethod("GET");
    if (s[6] == "rollout")
      return m == "PUT" ? rollout(platform, channel) : wrongMethod("PUT");
    if (s[6] == "rollback")
      return m == "POST" ? answer(200, svc_.store.rollback(app_, platform, channel))
                         : wrongMethod("POST");
    if (s[6] == "revert")
      return m == "POST" ? answer(201, svc_.store.revert(app_, platform, channel))
                         : wrongMethod("POST");
    notFound();
  }

  void notFound() { sendError(res_, 404, "not found"); }

  void wrongMethod(const char* allowed) {
    res_.set_header("Allow", allowed);
    sendError(res_, 405, "method not allowed");
  }

  // parseObject reads the body as one JSON object; false after answering 400.
  bool parseObject(rapidjson::Document& doc) {
    // Encoding validation refuses strings that are not UTF-8. An empty body is a parse error as
    // well.
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(body_.data(), body_.size());
    if (doc.HasParseError()) {
      sendError(res_, 400, std::string("body is not valid JSON: ") +
                               rapidjson::GetParseError_En(doc.GetParseError()));
      return false;
    }
    if (!doc.IsObject()) {
      sendError(res_, 400, "body must be a JSON object");
      return false;
    }
    return true;
  }

  // Returns true after answering 400, so callers can chain checks with || and stop at the first
  // problem.
  bool refuse(const Problem& p) {
    if (p) sendError(res_, 400, *p);
    return p.has_value();
  }

  // A store Failure carries its own status and message, such as 404 for an unknown release or 409
  // when there is nothing left to roll back.
  void answer(int status, const Outcome<Release>& out) {
    if (auto* f = std::get_if<Failure>(&out)) return sendError(res_, f->status, f->message);
    sendReleaseResult(res_, status, std::get<Release>(out));
  }

  std::string uploadURL(const std::string& digest, const std::string& token) const {
    std::string host = req_.get_header_value("Host");
    bool plain = !host.empty();
    for (char c : host)
      if (!(isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
            c == ':' || c == '[' || c == ']'))
        plain = false;
    return svc_.scheme + "://" + (plain ? host : svc_.authority) + "/upload/" +
           digest + "?token=" + token;
  }

  // Every item is validated before any token is issued, so a bad item leaves no tokens behind.
  void plan() {
    rapidjson::Document doc;
    if (!parseObject(doc)) return;
    auto blobs = doc.FindMember("blobs");
    if (blobs == doc.MemberEnd() || !blobs->value.IsArray())
      return sendError(res_, 400, "blobs must be a list");
    struct Want {
      std::string digest;
      int64_t size;
    };
    std::vector<Want> wants;
    for (rapidjson::SizeType i = 0; i < blobs->value.Size(); ++i) {
      const Value& item = blobs->value[i];
      std::string where = "blobs[" + std::to_string(i) + "]";
      if (!item.IsObject()) return sendError(res_, 400, where + " must be an object");
      Want w;
      if (refuse(getDigest(item, where, &w.digest)) ||
          refuse(getSize(item, where, &w.size)))
        return;
      wants.push_back(std::move(w));
    }

    rapidjson::StringBuffer buf;
    JSONWriter w(buf);
    w.StartObject();
    w.Key("uploads");
    w.StartArray();
    std::set<std::string> listed;
    for (const Want& want : wants) {
      // A digest is listed once, at its first position and with its first size, and only while the
      // store lacks it. Each listed entry gets a fresh token.
      if (!listed.insert(want.digest).second || svc_.blobs.has(want.digest)) continue;
      std::string token = svc_.tokens.issue(want.digest, want.size);
      w.StartObject();
      w.Key("sha256");
      writeString(w, want.digest);
      w.Key("url");
      writeString(w, uploadURL(want.digest, token));
      w.Key("headers");
      w.StartObject();
      w.Key("Content-Type");
      w.String("application/octet-stream");
      w.EndObject();
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    sendJSON(res_, 200, buf);
  }

  // The fields are checked in this order, so the first bad field names the error. runtime may be
  // missing or empty.
  void publish() {
    rapidjson::Document doc;
    if (!parseObject(doc)) return;
    Release r;
    r.app = app_;
    if (refuse(getString(doc, "platform", &r.platform, true)) ||
        refuse(getString(doc, "channel", &r.channel, true)) ||
        refuse(getString(doc, "runtime", &r.runtime, false)) ||
        refuse(getPercent(doc, "rollout", &r.rollout)))
      return;

    // A missing or null config or asset list leaves the release field unset, and writeRelease
    // prints it as null.
    auto config = doc.FindMember("config");
    if (config != doc.MemberEnd() && !config->value.IsNull()) {
      if (!config->value.IsObject())
        return sendError(res_, 400, "config must be a JSON object or null");
      r.config = compact(config->value);
    }

    auto assets = doc.FindMember("assets");
    if (assets != doc.MemberEnd() && !assets->value.IsNull()) {
      if (!assets->value.IsArray())
        return sendError(res_, 400, "assets must be a list or null");
      if (!checkAssets(assets->value)) return;
      r.assets = compact(assets->value);
    }
    answer(201, svc_.store.publish(std::move(r)));
  }

  // checkAssets tests the asset list and that every blob it names is stored
  // with the size given; false after answering.
  bool checkAssets(Value& list) {
    // A stored blob of another size is refused at once with 409. Missing blobs are collected, so
    // one answer names the first and counts the rest; three missing give "(and 2 more)".
    std::set<std::string> names;
    std::vector<std::string> missing;
    std::string firstMissingName;
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
      Value& item = list[i];
      std::string where = "assets[" + std::to_string(i) + "]";
      if (!item.IsObject()) {
        sendError(res_, 400, where + " must be an object");
        return false;
      }
      std::string name, digest;
      int64_t size = 0;
      if (Problem p = getString(item, "name", &name, true)) {
        sendError(res_, 400, where + "." + *p);
        return false;
      }
      if (refuse(getDigest(item, where, &digest)) || refuse(getSize(item, where, &size)))
        return false;
      // Asset names must be unique within one release.
      if (!names.insert(name).second) {
        sendError(res_, 400, "asset name " + name + " is listed twice");
        return false;
      }
      std::optional<int64_t> stored = svc_.blobs.size(digest);
      if (!stored) {
        if (missing.empty()) firstMissingName = name;
        missing.push_back(digest);
      } else if (*stored != size) {
        sendError(res_, 409, "blob " + digest + " of " + name + " has " +
                                 std::to_string(*stored) + " bytes, not " +
                                 std::to_string(size));
        return false;
      }
    }
    if (!missing.empty()) {
      std::string msg = "blob " + missing[0] + " of " + firstMissingName +
                        " has not been uploaded";
      if (missing.size() > 1)
        msg += " (and " + std::to_string(missing.size() - 1) + " more)";
      sendError(res_, 409, msg);
      return false;
    }
    return true;
  }

  void promote(const std::string& id) {
    rapidjson::Document doc;
    // The body is validated before the store looks up the release, so rel_x with a rollout of -5
    // gets 400 rather than 404.
    if (!parseObject(doc)) return;
    std::string channel;
    int rollout = 0;
    if (refuse(getString(doc, "channel", &channel, true)) ||
        refuse(getPercent(doc, "rollout", &rollout)))
      return;
    answer(201, svc_.store.promote(app_, id, channel, rollout));
  }

  void rollout(const std::string& platform, const std::string& channel) {
    rapidjson::Document doc;
    if (!parseObject(doc)) return;
    int rollout = 0;
    if (refuse(getPercent(doc, "rollout", &rollout))) return;
    answer(200, svc_.store.setRollout(app_, platform, channel, rollout));
  }

  void getRelease(const std::string& id) {
    auto out = svc_.store.release(app_, id);
    if (auto* f = std::get_if<Failure>(&out)) return sendError(res_, f->status, f->message);
    rapidjson::StringBuffer buf;
    JSONWriter w(buf);
    writeRelease(w, std::get<Release>(out));
    sendJSON(res_, 200, buf);
  }

  void getChannel(const std::string& platform, const std::string& channel) {
    auto out = svc_.store.history(app_, platform, channel);
    if (auto* f = std::get_if<Failure>(&out)) return sendError(res_, f->status, f->message);
    const auto& releases = std::get<std::vector<Release>>(out);
    const Release* current = nullptr;
    // current is the last entry of the history that is not rolled back, or null when there is
    // none; releases lists the whole history.
    for (const Release& r : releases)
      if (!r.rolledBack) current = &r;
    rapidjson::StringBuffer buf;
    JSONWriter w(buf);
    w.StartObject();
    w.Key("current");
    if (current)
      writeRelease(w, *current);
    else
      w.Null();
    w.Key("releases");
    w.StartArray();
    for (const Release& r : releases) writeRelease(w, r);
    w.EndArray();
    w.EndObject();
    sendJSON(res_, 200, buf);
  }

  Service& svc_;
  const Request& req_;
  Response& res_;
  // body_ holds the kept request body, and app_ holds the decoded app id that route sets.
  std::string body_;
  std::string app_;
};

// upload stores the body of PUT /upload/{sha256}?token=... when the token is
// valid for that digest and the bytes match it.
void upload(Service& svc, const Request& req, Response& res,
            const ContentReader* reader, const std::string& digest) {
  // Every refusal drains the body first and then answers in plain text.
  auto refuse = [&](int status, const std::string& msg) {
    if (reader) readBody(*reader, false);
    sendText(res, status, msg);
  };
  if (req.method != "PUT") {
    res.set_header("Allow", "PUT");
    return refuse(405, "method not allowed");
  }
  // A segment that is not a digest gets 404, so no other name reaches the store.
  if (!isDigest(digest)) return refuse(404, "not found");
  std::string token = req.get_param_value("token");
  // A missing token parameter reads as an empty token, which matches no issued token.
  std::optional<int64_t> size = svc.tokens.find(digest, token);
  if (!size) return refuse(403, "invalid upload token for " + digest);

  // The writer expects the size announced at planning time, not anything carried by this request.
  auto writer = BlobWriter::create(svc.blobs, digest, *size);
  if (!writer) return refuse(500, writer.error().message);
  Status failed;
  // After a write error the rest of the body is still read but ignored. With no reader, nothing is
  // written and commit checks a zero-byte upload.
  bool complete = !reader || (*reader)([&](const char* p, size_t n) {
    if (!failed) failed = writer->write(p, n);
    return true;
  });
  if (!complete) return sendText(res, 400, "upload incomplete");
  if (failed) return sendText(res, 500, failed->message);
  // Size and digest mismatches get 400 and leave the token unspent, so the same URL can be tried
  // again.
  if (Status err = writer->commit()) return sendText(res, 400, err->message);
  // The token is spent only once the blob is stored. Success has an empty body.
  svc.tokens.spend(digest, token);
  res.status = 200;
}

void handle(Service& svc, const Request& req, Response& res,
            const ContentReader* reader) {
  // A request without Content-Length or Transfer-Encoding has no body; the
  // reader would wait for the connection to close.
  if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding"))
    reader = nullptr;
  // splitPath works on the raw target with its query dropped; the token stays reachable through
  // the request's parameters.
  auto seg = splitPath(req.target);
  if (!seg) {
    if (reader) readBody(*reader, false);
    return sendError(res, 400, "malformed path");
  }
  // Only the exact form /upload/{segment} reaches the upload endpoint.
  if (seg->size() == 2 && (*seg)[0] == "upload")
    return upload(svc, req, res, reader, (*seg)[1]);
  if (!seg->empty() && (*seg)[0] == "v1") return Api(svc, req, res).serve(*seg, reader);
  if (reader) readBody(*reader, false);
  sendError(res, 404, "not found");
}

}  // namespace

void installRoutes(httplib::Server& server, Service& svc) {
  // Routing happens on the raw request target: the library's decoded path
  // would turn an escaped "/" inside an app id or channel into a separator.
  const std::string any = "[\\s\\S]*";
  auto withBody = [&svc](const Request& req, Response& res, const ContentReader& reader) {
    handle(svc, req, res, &reader);
  };
  auto withoutBody = [&svc](const Request& req, Response& res) {
    handle(svc, req, res, nullptr);
  };
  server.Post(any, withBody);
  server.Put(any, withBody);
  server.Patch(any, withBody);
  server.Delete(any, withBody);
  server.Get(any, withoutBody);
  // A JSON error is filled in only when no handler has set a body, so the library's own refusals
  // answer in JSON too.
  server.set_error_handler([](const Request&, Response& res) {
    if (res.body.empty())
      sendError(res, res.status, "request refused with status " + std::to_string(res.status));
  });
}

// Dropping the query keeps upload tokens out of the log, and control bytes become '?' so one
// request stays on one line. Example: PUT, /upload/ab?token=t and 200 give "PUT /upload/ab 200".
std::string logLine(std::string_view method, std::string_view target, int status) {
  std::string path(target.substr(0, target.find('?')));
  if (path.empty()) path = "-";
  for (char& c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  std::string line(method.empty() ? "-" : method);
  line += ' ';
  line += path;
  line += ' ';
  line += std::to_string(status);
  return line;
}

}  // namespace vesk::service
