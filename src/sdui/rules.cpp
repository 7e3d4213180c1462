// Rules for single field values: texts, colors, numbers, optional flags and
// whole numbers, unknown keys, asset references, entity ids and actions.

#include <vector>

#include "base/format.h"
#include "base/utf8.h"
#include "sdui/checker.h"
#include "sdui/patterns.h"
#include "sdui/show.h"

namespace vesk::sdui {

namespace {

// Exact, case-sensitive names a color token may take; any other string, such as Primary, makes the
// whole color an error.
const StringSet colorTokens = set({"primary", "accent", "surface", "surfaceVariant", "onSurface",
                                   "onSurfaceVariant", "onPrimary"});
const StringSet textKeys = set({"key", "fallback"});
const StringSet colorKeys = set({"token"});
const StringSet actionKeys = set({"type", "url"});

// Counted with runeCount rather than in bytes, so 500 two-byte characters still fit.
constexpr size_t maxFallbackLength = 500;

bool hasPrefix(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool hasSuffix(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

}  // namespace

void checker::text(const Value& v, const std::string& path) {
  const Object* o = v.object();
  // A non-object ends the check with one error, so no member checks or unknown-key warnings
  // follow.
  if (!o) {
    errorf(path, "must be {\"key\": \"...\", \"fallback\": \"...\"}");
    return;
  }
  textContent(*o, path);
  unknownKeys(*o, path, textKeys, "text");
}

void checker::textContent(const Object& o, const std::string& path) {
  const Value& k = o.get("key");
  const Value& f = o.get("fallback");
  // When neither member is text, one error covers it and the per-member type warnings are skipped;
  // text still runs unknownKeys afterward.
  if (!k.string() && !f.string()) {
    errorf(path, "needs a key or a fallback");
    return;
  }
  // has separates a present member of the wrong kind, which only warns, from an absent one, which
  // is fine when the other member is text.
  if (o.has("key") && !k.string())
    warnf(join(path, "key"), "must be text; the app ignores it (got " + show(k) + ")");
  if (o.has("fallback") && !f.string())
    warnf(join(path, "fallback"), "must be text; the app ignores it (got " + show(f) + ")");
  // Length and placeholder checks need a text fallback, so a key alone ends here; the length error
  // always precedes the placeholder warnings.
  const std::string* fallback = f.string();
  if (!fallback) return;
  if (runeCount(*fallback) > maxFallbackLength)
    errorf(join(path, "fallback"),
           "is longer than " + std::to_string(maxFallbackLength) + " characters");
  for (std::string_view p : findPlaceholders(*fallback)) {
    if (p != "{first_name}")
      warnf(join(path, "fallback"),
            std::string(p) + " is shown as written; only {first_name} is filled in");
  }
}

void checker::color(const Object& o, const std::string& path, std::string_view key) {
  const Value* v = o.find(key);
  if (!v) return;
  // Only an object with a listed token gets its other members checked; anything else, including an
  // object with a bad token, draws one error showing the whole value and no unknown-key warnings.
  if (const Object* c = v->object()) {
    const std::string* token = c->get("token").string();
    if (token && colorTokens.contains(*token)) {
      unknownKeys(*c, join(path, key), colorKeys, "a color");
      return;
    }
  }
  errorf(join(path, key),
         "colors must be theme tokens like {\"token\": \"primary\"}, got " + show(*v));
}

std::optional<double> checker::number(const Object& o, const std::string& path,
                                      std::string_view key, double maximum) {
  const Value* v = o.find(key);
  if (!v) return std::nullopt;
  if (const Number* n = v->number()) {
    // The value comes from the literal's text; a literal that parseNumber cannot turn into a
    // double falls through to the error, while -0 passes because it compares equal to 0.
    std::optional<double> d = parseNumber(n->literal);
    if (d && *d >= 0 && *d <= maximum) return d;
  }
  errorf(join(path, key), "must be a number from 0 to " + formatG(maximum) + ", got " + show(*v));
  return std::nullopt;
}

void checker::optionalBool(const Object& o, const std::string& path, std::string_view key) {
  const Value* v = o.find(key);
  // A present null counts as present and warns; a wrong kind is only a warning because the app
  // falls back to its default.
  if (v && !v->boolean())
    warnf(join(path, key),
          "must be true or false; the app ignores " + show(*v) + " and uses its default");
}

void checker::optionalInt(const Object& o, const std::string& path, std::string_view key) {
  const Value* v = o.find(key);
  if (v && !integer(*v))
    warnf(join(path, key), "must be a whole number; the app ignores " + show(*v) + " and uses 0");
}

void checker::unknownKeys(const Object& o, const std::string& path, const StringSet& allowed,
                          std::string_view description) {
  // Members are kept in ascending byte order of their names already.
  for (const Member& m : o.members()) {
    if (!allowed.contains(m.name))
      warnf(join(path, m.name), quote(m.name) + " is not a field of " + std::string(description) +
                                    "; the app ignores it");
  }
}

void checker::asset(const Object& o, const std::string& path, std::string_view folder,
                    std::string_view suffix, std::string_view description) {
  const Value& src = o.get("src");
  std::string_view s;
  // A missing or non-text src leaves s empty, which fails the prefix test for any non-empty folder
  // and so draws the same error.
  if (const std::string* str = src.string()) s = *str;
  // The .. test refuses any doubled dot, even in a listed name, and the lookup in known is exact,
  // so case must match the release name.
  bool valid = hasPrefix(s, folder) && hasSuffix(s, suffix) &&
               s.find("..") == std::string_view::npos && known->contains(s);
  if (!valid)
    errorf(join(path, "src"), std::string(description) + " must be an asset in this release under " +
                                  std::string(folder) + ", got " + show(src));
}

void checker::entity(const Object& o, const std::string& path) {
  const Value& id = o.get("id");
  std::string_view s;
  if (const std::string* str = id.string()) s = *str;
  if (!isEntityID(s))
    errorf(join(path, "id"), "must be 1-64 letters, digits, _ or -, got " + show(id));
}

void checker::action(const Value& v, const std::string& path) {
  const Object* o = v.object();
  // type is read only from an object; an absent, non-text or empty type ends with one error and
  // skips the unknown-key check.
  const std::string* type = o ? o->get("type").string() : nullptr;
  if (!type || type->empty()) {
    errorf(path, "must be an action like {\"type\": \"deeplink\", \"url\": \"trov://rewards\"}");
    return;
  }
  const Value& url = o->get("url");
  if (*type == "deeplink") {
    if (!linkWithHost(url, "trov://"))
      errorf(join(path, "url"), "deeplink must be trov://<route>, got " + show(url));
  } else if (*type == "web") {
    if (!linkWithHost(url, "https://"))
      errorf(join(path, "url"), "web link must be https://<host>, got " + show(url));
  } else if (*type != "dismiss") {
    errorf(join(path, "type"), "unknown action " + quote(*type) + " (deeplink, web or dismiss)");
  }
  unknownKeys(*o, path, actionKeys, "an action");
}

}  // namespace vesk::sdui
