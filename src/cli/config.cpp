#include "cli/config.h"

// GCC 12 reports false dangling-pointer warnings inside yaml-cpp's node code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <yaml-cpp/yaml.h>

#include <optional>
#include <set>
#include <vector>

#include "base/file.h"
#include "base/utf8.h"
#include "base/yaml_write.h"

namespace vesk::cli {

namespace {

std::string at(const YAML::Node& n) { return "yaml: line " + std::to_string(n.Mark().line + 1) + ": "; }

const char* kindName(const YAML::Node& n) {
  switch (n.Type()) {
    case YAML::NodeType::Map: return "a mapping";
    case YAML::NodeType::Sequence: return "a list";
    default: return "a value";
  }
}

// decodeBase64 reads standard base64 with padding; line breaks are skipped.
std::optional<std::string> decodeBase64(std::string_view in) {
  std::string out;
  unsigned bits = 0;
  int have = 0, count = 0, pad = 0;
  for (char c : in) {
    if (c == '\n' || c == '\r') continue;
    ++count;
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') { ++pad; continue; }
    else return std::nullopt;
    if (pad) return std::nullopt;  // data after padding
    bits = (bits << 6) | static_cast<unsigned>(v);
    have += 6;
    if (have >= 8) {
      have -= 8;
      out += static_cast<char>((bits >> have) & 0xFF);
    }
  }
  if (count % 4 != 0 || pad > 2 || (pad && (count - pad) % 4 + pad != 4)) return std::nullopt;
  return out;
}

// The YAML reader takes the escapes \N and \_ of double-quoted text for the
// single bytes 0x85 and 0xA0; they stand for U+0085 and U+00A0.
std::string fixEscapes(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t w;
    char32_t r = decodeRune(s, i, &w);
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (r == kRuneError && w == 1 && (b == 0x85 || b == 0xA0)) {
      appendRune(out, b);
    } else {
      out.append(s, i, w);
    }
    i += w;
  }
  return out;
}

// Scalars are taken as their text; null and empty are the empty text, and
// !!binary values are decoded from base64.
Status readText(const YAML::Node& n, std::string* out) {
  if (n.IsNull()) {
    out->clear();
    return std::nullopt;
  }
  if (!n.IsScalar()) return Error(at(n) + "cannot read " + kindName(n) + " as text");
  if (n.Tag() == "tag:yaml.org,2002:binary") {
    std::optional<std::string> data = decodeBase64(n.Scalar());
    if (!data) return Error(at(n) + "!!binary value contains invalid base64 data");
    *out = std::move(*data);
    return std::nullopt;
  }
  *out = n.Tag() == "!" ? fixEscapes(n.Scalar()) : n.Scalar();
  return std::nullopt;
}

// A plain "<<" key (or one tagged !!merge) merges the mappings of its value
// into the mapping that holds it.
bool isMergeKey(const YAML::Node& key) {
  if (!key.IsScalar() || key.Scalar() != "<<") return false;
  const std::string& tag = key.Tag();
  return tag == "?" || tag == "tag:yaml.org,2002:merge";
}

// visitMapping visits the entries of one mapping, refusing a key given
// twice, and then those of the mappings merged into it. A key that is
// already in done is not visited again: keys written out win over merged
// ones, and an earlier merged mapping wins over a later one.
template <typename F>
Status visitEntries(const YAML::Node& map, const char* what, F& visit, std::set<std::string>& done,
                    std::vector<YAML::Node>& merging);

template <typename F>
Status visitMapping(const YAML::Node& map, const char* what, F& visit, std::set<std::string>& done,
                    std::vector<YAML::Node>& merging) {
  if (map.IsNull()) return std::nullopt;
  if (!map.IsMap()) return Error(at(map) + "cannot read " + kindName(map) + " as " + what);
  // A mapping that merges itself, directly or through others, would never end.
  for (const YAML::Node& m : merging) {
    if (m.is(map)) return Error(at(map) + "anchor value contains itself");
  }
  merging.push_back(map);
  Status err = visitEntries(map, what, visit, done, merging);
  merging.pop_back();
  return err;
}

template <typename F>
Status visitEntries(const YAML::Node& map, const char* what, F& visit, std::set<std::string>& done,
                    std::vector<YAML::Node>& merging) {
  std::map<std::string, int> seen;
  std::optional<YAML::Node> merge;
  for (auto it = map.begin(); it != map.end(); ++it) {
    const YAML::Node& key = it->first;
    std::string name = key.IsScalar() ? key.Scalar() : "";
    int line = key.Mark().line + 1;
    if (key.IsScalar()) {
      auto [pos, fresh] = seen.emplace(name, line);
      if (!fresh) {
        return Error("yaml: line " + std::to_string(line) + ": mapping key \"" + name +
                     "\" already defined at line " + std::to_string(pos->second));
      }
    }
    if (isMergeKey(key)) {
      merge = it->second;
      continue;
    }
    if (!done.insert(name).second) continue;
    if (Status err = visit(name, it->second)) return err;
  }
  if (!merge) return std::nullopt;
  const char* const wantMap = "map merge requires map or sequence of maps as the value";
  if (merge->IsMap()) return visitMapping(*merge, what, visit, done, merging);
  if (!merge->IsSequence()) return Error(at(*merge) + wantMap);
  for (const YAML::Node& m : *merge) {
    if (!m.IsMap()) return Error(at(m) + wantMap);
  }
  for (const YAML::Node& m : *merge) {
    if (Status err = visitMapping(m, what, visit, done, merging)) return err;
  }
  return std::nullopt;
}

// forEachKey visits the entries of a mapping, merged ones included.
template <typename F>
Status forEachKey(const YAML::Node& map, const char* what, F visit) {
  std::set<std::string> done;
  std::vector<YAML::Node> merging;
  return visitMapping(map, what, visit, done, merging);
}

Result<Config> decode(const std::string& text) {
  YAML::Node root;
  try {
    root = YAML::Load(text);
  } catch (const YAML::Exception& e) {
    return Error("yaml: line " + std::to_string(e.mark.line + 1) + ": " + e.msg);
  }
  Config cfg;
  Status err = forEachKey(root, "the configuration", [&](const std::string& key, const YAML::Node& v) -> Status {
    if (key == "api") return readText(v, &cfg.API);
    if (key == "app") return readText(v, &cfg.App);
    if (key != "platforms") return std::nullopt;
    return forEachKey(v, "platforms", [&](const std::string& name, const YAML::Node& pv) -> Status {
      PlatformConfig& pc = cfg.Platforms[name];
      pc = PlatformConfig{};
      return forEachKey(pv, "a platform", [&](const std::string& k, const YAML::Node& fv) -> Status {
        if (k == "runtime") return readText(fv, &pc.Runtime);
        if (k == "assets") return readText(fv, &pc.Assets);
        if (k == "config") return readText(fv, &pc.Config);
        return std::nullopt;
      });
    });
  });
  if (err) return *err;
  return cfg;
}

}  // namespace

#pragma GCC diagnostic pop

Result<Config> loadConfig(const std::string& path) {
  Result<std::string> text = readFile(path);
  if (!text) return Error("read " + path + ": " + text.error().message + " (run 'vesk init')", text.error().kind);
  Result<Config> cfg = decode(*text);
  if (!cfg) return wrap("parse " + path + ": ", cfg.error());
  if (cfg->API.empty() || cfg->App.empty()) return Error(path + " needs api and app");
  return cfg;
}

std::string encodeConfig(const Config& cfg) {
  std::string out;
  out += "api: " + yamlScalar(cfg.API, 0) + "\n";
  out += "app: " + yamlScalar(cfg.App, 0) + "\n";
  if (cfg.Platforms.empty()) {
    out += "platforms: {}\n";
    return out;
  }
  out += "platforms:\n";
  for (const auto& [name, p] : cfg.Platforms) {
    out += "    " + yamlScalar(name, 4) + ":\n";
    out += "        runtime: " + yamlScalar(p.Runtime, 8) + "\n";
    out += "        assets: " + yamlScalar(p.Assets, 8) + "\n";
    out += "        config: " + yamlScalar(p.Config, 8) + "\n";
  }
  return out;
}

}  // namespace vesk::cli
