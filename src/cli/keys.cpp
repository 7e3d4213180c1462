/*
 * Decides which API key may be sent where, and keeps the saved key. originOf reduces a URL to a
 * lower-cased scheme and host, which apiKey compares verbatim against the permitted origin. setup
 * chains config loading, origin, key and client, in that order. login reads one line from standard
 * input and replaces the credentials file.
 */
#include "cli/keys.h"

#include "base/build_info.h"
#include "base/file.h"
#include "base/format.h"
#include "base/json_write.h"
#include "base/path.h"
#include "base/trim.h"
#include "base/url.h"
#include "base/utf8.h"
#include "cli/commands.h"
#include "cli/flags.h"
#include "client/json.h"

namespace vesk::cli {

namespace {

const char* const kNoKey = "no API key: set VESK_API_KEY or run 'vesk login'";
const char* const kUnreadable =
    "saved credentials are unreadable or from an older vesk version; run 'vesk login' again";

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The host with its %-escapes undone (the parser has checked them).
std::string unescapeHost(const std::string& host) {
  // c | 0x20 lower-cases a hex letter and digits are taken as they are, so "%C3" gives 12*16+3.
  auto unhex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  for (size_t i = 0; i < host.size(); ++i) {
    // Relies on the URL parser having checked that each '%' is followed by two hex digits.
    if (host[i] == '%' && i + 2 < host.size()) {
      out += static_cast<char>(unhex(host[i + 1]) * 16 + unhex(host[i + 2]));
      i += 2;
    } else {
      out += host[i];
    }
  }
  return out;
}

// Reads up to and including the first line feed, or to the end.
Result<std::string> readLine(Reader& in) {
  std::string line;
  char c;
  for (;;) {
    // One byte per read, so nothing past the first line feed is taken from the reader.
    Result<size_t> n = in.read(&c, 1);
    if (!n) return n.error();
    if (*n == 0) break;
    line += c;
    if (c == '\n') break;
  }
  return line;
}

}  // namespace

Result<std::string> originOf(const std::string& raw) {
  Result<URL> u = parseURL(trimSpace(raw));
  // The error quotes the text as given, before trimming.
  if (!u || u->scheme.empty() || u->host.empty()) return makeError("invalid api url " + quote(raw));
  return lower(u->scheme + "://" + unescapeHost(u->host));
}

std::string credentialsPath(const Env& env) { return joinPath(env.ConfigDir, "credentials"); }

std::string encodeCredentials(const credentials& c) {
  std::string out = "{\"api\":";
  appendJSONString(out, c.API);
  out += ",\"key\":";
  appendJSONString(out, c.Key);
  out += '}';
  return out;
}

Result<credentials> decodeCredentials(std::string_view text) {
  Result<client::JSONValue> v = client::parseJSON(text);
  if (!v) return v.error();
  credentials c;
  client::Decoder d;
  d.object(*v, "credentials", {{"api", [&](const client::JSONValue& x) { d.string(x, c.API, "credentials.api"); }},
                               {"key", [&](const client::JSONValue& x) { d.string(x, c.Key, "credentials.key"); }}});
  if (d.status()) return *d.status();
  return c;
}

Result<std::string> apiKey(const Env& env, const std::string& origin) {
  // A key made only of white space counts as unset, and the saved file decides.
  std::string key = trimSpace(env.Getenv("VESK_API_KEY"));
  if (!key.empty()) {
    std::string permitted = kDefaultAPI;
    // VESK_API_URL is read only when VESK_API_KEY is set. When present, it replaces the default
    // origin rather than adding to it.
    std::string url = env.Getenv("VESK_API_URL");
    if (!url.empty()) {
      Result<std::string> o = originOf(url);
      if (!o) return wrap("VESK_API_URL: ", o.error());
      permitted = *o;
    }
    // This is an exact string match, so both sides must come from originOf or equal kDefaultAPI
    // verbatim.
    if (origin == permitted) return key;
    return makeError("refusing to send VESK_API_KEY to " + origin + " (vesk.yaml); set VESK_API_URL=" + origin +
                     " to confirm that API");
  }

  Result<std::string> text = readFile(credentialsPath(env));
  // Every read failure, whether a missing file or a directory, gives the same no-key message.
  if (!text) return makeError(kNoKey);
  Result<credentials> saved = decodeCredentials(*text);
  // Undecodable text and empty fields give one message, and none of these errors includes the key.
  if (!saved || saved->Key.empty() || saved->API.empty()) return makeError(kUnreadable);
  if (saved->API == origin) return saved->Key;
  return makeError("refusing to send the key saved for " + saved->API + " to " + origin +
                   " (vesk.yaml); run 'vesk login --api " + origin + "' if you trust it");
}

Result<Setup> setup(const std::string& path, const Env& env) {
  Result<Config> cfg = loadConfig(path);
  if (!cfg) return cfg.error();
  Result<std::string> origin = originOf(cfg->API);
  // Origin errors carry the config path as a prefix; the other errors pass through unchanged.
  if (!origin) return wrap(path + ": ", origin.error());
  Result<std::string> key = apiKey(env, *origin);
  if (!key) return key.error();
  Result<client::Client> c = client::NewClient(cfg->API, *key);
  if (!c) return c.error();
  return Setup{std::move(*cfg), std::move(*c)};
}

Status login(const Context&, const Args& args, const Env& env) {
  FlagSet fs = newFlags("login", env);
  std::string* api = fs.String("api", kDefaultAPI, "Vesk API base URL this key belongs to");
  if (Status err = fs.parse(args)) return err;
  Result<std::string> origin = originOf(*api);
  if (!origin) return origin.error();

  // The prompt goes to standard error, leaving standard output for the result line.
  env.Stderr->write("Paste API key for " + *origin + ": ");
  Result<std::string> line = readLine(*env.Stdin);
  if (!line) return line.error();
  std::string key = trimSpace(*line);
  // The prefix test is case-sensitive, and a key shorter than the prefix fails too.
  if (key.compare(0, std::string_view(kKeyPrefix).size(), kKeyPrefix) != 0)
    return makeError(std::string("that does not look like a Vesk API key (expected ") + kKeyPrefix + "...)");

  if (Status err = makeDirs(env.ConfigDir, 0700)) return err;
  // A new file renamed into place: a failed write leaves the key saved
  // before intact.
  std::string path = credentialsPath(env);
  if (Status err = replaceFileAtomic(path, encodeCredentials({*origin, key}), 0600)) return err;
  return env.Stdout->write("saved key for " + *origin + " to " + path + "\n");
}

}  // namespace vesk::cli
