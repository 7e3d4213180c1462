/*
 * Builds and sends the service's authenticated requests. NewClient checks the base URL and stores
 * it trimmed, together with the key and one transport. call attaches the bearer key and an
 * optional JSON body, and sends through the transport with answers capped at 1 MiB. It decodes a
 * 2xx answer with the caller's Decode and turns any other status into an APIError. That error's
 * text "api: <status> <message>" is what asAPIError parses back.
 */
#include "client/client.h"

#include <charconv>

#include "base/format.h"
#include "base/url.h"
#include "client/status_text.h"

namespace vesk::client {

namespace {

// 1 << 20 is 1,048,576 bytes. A longer answer is cut, so a long success answer fails to parse and
// a long error answer falls back to the reason phrase.
constexpr size_t kMaxAnswer = 1 << 20;

}  // namespace

std::string APIError::text() const { return "api: " + std::to_string(Status) + " " + Message; }

Error APIError::error() const { return Error(text(), ErrorKind::API); }

std::optional<APIError> asAPIError(const Error& err) {
  std::string_view m = err.message;
  // Parsing relies on the text form as well as the API kind.
  if (!err.is(ErrorKind::API) || m.substr(0, 5) != "api: ") return std::nullopt;
  m.remove_prefix(5);
  APIError e;
  auto [p, ec] = std::from_chars(m.data(), m.data() + m.size(), e.Status);
  // Digits must be followed by a space: "api: 409 release exists" gives 409 and "release exists",
  // and "api: 599 " gives 599 with an empty message.
  if (ec != std::errc() || p == m.data() + m.size() || *p != ' ') return std::nullopt;
  e.Message = std::string(p + 1, m.data() + m.size());
  return e;
}

Result<Client> NewClient(const std::string& base, const std::string& key) {
  Result<URL> u = parseURL(base);
  if (!u || u->host.empty()) return makeError("invalid api url " + quote(base));
  std::string name = u->hostname();
  if (name != "localhost" && name != "127.0.0.1" && u->scheme != "https")
    return makeError("api url must be https (got " + quote(base) +
                     "); API keys are never sent in clear text");
  Client c;
  // Only trailing slashes go: "/Base///" becomes "/Base".
  c.base_ = base.substr(0, base.find_last_not_of('/') + 1);
  c.key_ = key;
  c.http_ = newTransport();
  return c;
}

Status Client::call(const Context& ctx, const std::string& method, const std::string& path,
                    const JSONValue* body, const Decode* result) const {
  Request req;
  req.method = method;
  // path is appended unescaped, so callers must escape it.
  req.url = base_ + path;
  req.maxAnswer = kMaxAnswer;
  req.headers.emplace_back("Authorization", "Bearer " + key_);
  // payload lives until send returns, because req.body points into it.
  std::optional<StringBody> payload;
  if (body) {
    payload.emplace(writeJSON(*body));
    req.body = &*payload;
    req.length = static_cast<int64_t>(payload->size());
    req.headers.emplace_back("Content-Type", "application/json");
  }
  Result<Response> resp = http_->send(ctx, req);
  if (!resp) return resp.error();
  // A failed read of the answer body wins over the status.
  if (resp->bodyError) return resp->bodyError;

  if (resp->status >= 200 && resp->status <= 299) {
    // With no decoder or an empty body, a 2xx answer succeeds and result is left alone.
    if (!result || resp->body.empty()) return std::nullopt;
    Result<JSONValue> v = parseJSON(resp->body);
    if (!v) return v.error();
    return (*result)(*v);
  }

  APIError e{resp->status, ""};
  // Per the tests, the key match ignores case, and a non-string, empty or unparsable value leaves
  // Message empty.
  if (Result<JSONValue> v = parseJSON(resp->body)) {
    Decoder d;
    d.object(*v, "error answer", {{"error", [&](const JSONValue& x) { d.string(x, e.Message, "error"); }}});
  }
  // A status without a phrase, such as 599, keeps the empty message.
  if (e.Message.empty()) e.Message = statusText(resp->status);
  return e.error();
}

}  // namespace vesk::client
