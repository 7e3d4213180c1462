// The top level of a definition file: schema and renderer, id, audience,
// show window, the card's placement and tap or the popup's priority and
// close button, and the body.

#include "sdui/checker.h"
#include "sdui/decode.h"
#include "sdui/patterns.h"
#include "sdui/show.h"

namespace vesk::sdui {

namespace {

// Top-level members a card may carry; any other key draws an unknown-key warning, so a popup's
// priority or closeButton on a card warns.
const StringSet cardKeys = set({"schema", "id", "audience", "minRenderer", "start", "end",
                                "placement", "dismissible", "tap", "body"});
// A popup has no placement, dismissible or tap, so those draw unknown-key warnings here.
const StringSet popupKeys = set({"schema", "id", "audience", "minRenderer", "start", "end",
                                 "priority", "closeButton", "body"});
const StringSet placementKeys = set({"tabs", "position", "priority"});
const StringSet feedTabs = set({"discover", "following"});

constexpr int64_t supportedSchema = 1;
constexpr int64_t latestRenderer = 1;
constexpr int64_t maxPosition = 50;

}  // namespace

// Any path that begins with sdui/popups/, at any sub-folder depth, is a popup, and every other
// path is checked as a card. substr clamps a shorter name, so it compares unequal and falls to
// card.
std::string_view kindOf(std::string_view name) {
  return name.substr(0, 12) == "sdui/popups/" ? "popup" : "card";
}

// Runs the top-level checks in a fixed order, so findings follow that order rather than the file's
// member order. Returns the id, or an empty string when decoding fails or the id is invalid.
std::string checker::definition(std::string_view data) {
  Result<Object> decoded = decodeObject(data);
  if (!decoded.ok()) {
    // A decode failure is reported with an empty path and ends the check, so no member findings
    // follow it.
    errorf("", decoded.error().message);
    return "";
  }
  const Object& o = *decoded;
  std::string_view kind = kindOf(file);

  schema(o);

  const Value& idValue = o.get("id");
  std::string id;
  if (const std::string* s = idValue.string()) id = *s;
  // Only a valid id is compared with the base name after the last slash, and a mismatch is only a
  // warning. For sdui/cards/summer/promo.json the base name promo.json matches the id promo.
  if (isDefinitionID(id)) {
    std::string want = id + ".json";
    size_t slash = file.rfind('/');
    std::string_view base = slash == std::string::npos ? std::string_view(file)
                                                       : std::string_view(file).substr(slash + 1);
    if (base != want) warnf("id", "file name should be " + want + ", so the release reads clearly");
  } else {
    errorf("id", "must be 1-64 lowercase letters, digits or hyphens, got " + show(idValue));
    id.clear();
  }

  const Value& audience = o.get("audience");
  const std::string* a = audience.string();
  if (!a || (*a != "all" && *a != "targeted"))
    errorf("audience", "must be \"all\" or \"targeted\", got " + show(audience));

  // Each time is reported on its own. The order warning needs both times to parse and fires only
  // when end is strictly earlier, so equal instants pass.
  std::optional<Instant> start = date(o, "start");
  std::optional<Instant> end = date(o, "end");
  if (start && end && *end < *start) warnf("end", "is before start, so this never shows");

  if (kind == "popup") {
    optionalInt(o, "", "priority");
    optionalBool(o, "", "closeButton");
    unknownKeys(o, "", popupKeys, "a popup");
  } else {
    placement(o);
    optionalBool(o, "", "dismissible");
    // tap is optional, but when present, even as null, it goes to action, which reports the bad
    // value.
    if (const Value* tap = o.find("tap")) action(*tap, "tap");
    unknownKeys(o, "", cardKeys, "a card");
  }

  // The body is checked last and starts at depth 1, the first level counted against the nesting
  // limit.
  if (const Value* body = o.find("body"))
    node(*body, "body", 1);
  else
    errorf("body", "is required");
  return id;
}

void checker::schema(const Object& o) {
  const Value& s = o.get("schema");
  // integer accepts whole-valued numbers such as 1.0, but rejects strings such as "1".
  std::optional<int64_t> n = integer(s);
  if (!n || *n != supportedSchema)
    errorf("schema", "must be " + std::to_string(supportedSchema) +
                         " (the schema apps support), got " + show(s));
  if (const Value* r = o.find("minRenderer")) {
    if (std::optional<int64_t> v = integer(*r)) {
      // Only values above latestRenderer are rejected, so 0 and negative numbers pass.
      if (*v > latestRenderer)
        errorf("minRenderer", "renderer " + std::to_string(*v) + " does not exist yet (apps have " +
                                  std::to_string(latestRenderer) + "), so no app would show this");
    } else {
      errorf("minRenderer", "must be a whole number, got " + show(*r));
    }
  }
}

void checker::placement(const Object& o) {
  // A missing, null or non-object placement, such as an array, gives one error, and its inner
  // fields are then skipped.
  const Object* p = o.get("placement").object();
  if (!p) {
    errorf("placement", "is required: {\"tabs\": [\"discover\"], \"position\": 3}");
    return;
  }
  const Value& tabs = p->get("tabs");
  const Array* list = tabs.array();
  // Duplicate tabs are allowed, because each entry is tested only for membership. The first bad
  // entry ends the scan, and the single finding shows the whole value.
  bool tabsOK = list && !list->empty();
  if (tabsOK) {
    for (const Value& t : *list) {
      const std::string* s = t.string();
      if (!s || !feedTabs.contains(*s)) {
        tabsOK = false;
        break;
      }
    }
  }
  if (!tabsOK)
    errorf("placement.tabs",
           "must be a non-empty list of \"discover\" and/or \"following\", got " + show(tabs));

  const Value& position = p->get("position");
  std::optional<int64_t> n = integer(position);
  if (!n || *n < 0 || *n > maxPosition)
    errorf("placement.position",
           "must be a whole number from 0 to 50 (posts before the card), got " + show(position));

  optionalInt(*p, "placement", "priority");
  unknownKeys(*p, "placement", placementKeys, "placement");
}

std::optional<Instant> checker::date(const Object& o, std::string_view key) {
  const Value* v = o.find(key);
  if (!v) return std::nullopt;
  std::string_view text;
  // A present null or non-string leaves text empty, which fails the checks below. Text must pass
  // both isTimeText and parseRFC3339.
  if (const std::string* s = v->string()) text = *s;
  if (isTimeText(text)) {
    if (std::optional<Instant> t = parseRFC3339(text)) return t;
  }
  errorf(std::string(key),
         "must be a time like 2026-11-08T00:00:00+05:30 (seconds, no fraction), got " + show(*v));
  return std::nullopt;
}

}  // namespace vesk::sdui
