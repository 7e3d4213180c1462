/*
 * Tests the top-level definition check through checkRelease, which returns each finding as a line
 * of severity, file, path and message, with lines joined by newlines, or an empty string when
 * there are none. kCard and kPopup are minimal valid definitions. with splices extra members into
 * one of them, and card or popup checks the result under a card or popup path. The cases cover
 * decode failures, an empty object, schema and renderer, id and file name, audience, times,
 * placement, kind-specific members, and the fixed order in which findings are reported.
 */
#include <gtest/gtest.h>

#include "sdui/checker.h"
#include "sdui/test_helpers.h"

namespace vesk::sdui {
namespace {

using testing::checkRelease;

// Under sdui/cards/ the file is a card, and its base name a.json matches the id a in kCard, so no
// name warning appears.
const std::string kCardFile = "sdui/cards/a.json";
// The sdui/popups/ prefix makes this file a popup.
const std::string kPopupFile = "sdui/popups/a.json";
// The smallest valid card holds schema, id, audience, placement with tabs and position, and a
// body; minRenderer, times, dismissible and tap are optional.
const std::string kCard =
    R"({"schema":1,"id":"a","audience":"all","placement":{"tabs":["discover"],"position":3},"body":{"type":"coinBalance"}})";
// A popup needs no placement, and its priority and closeButton are optional.
const std::string kPopup = R"({"schema":1,"id":"a","audience":"targeted","body":{"type":"coinBalance"}})";

// The definition with members added; a repeated name replaces the earlier
// value.
std::string with(const std::string& def, const std::string& members) {
  // Drops def's closing brace and appends the members, so def must end with } and members must be
  // non-empty, or the comma dangles.
  return def.substr(0, def.size() - 1) + "," + members + "}";
}

// Checks one card or popup file built from the minimal definition plus the given members.
std::string card(const std::string& members) { return checkRelease({{kCardFile, with(kCard, members)}}); }
std::string popup(const std::string& members) { return checkRelease({{kPopupFile, with(kPopup, members)}}); }

struct Case {
  std::string members, want;
};

// Each expectation is labelled with its members, so a failure names the input that broke.
void expectCards(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(card(c.members), c.want) << c.members;
}

TEST(Definition, Valid) {
  EXPECT_EQ(checkRelease({{kCardFile, kCard}}), "");
  EXPECT_EQ(checkRelease({{kPopupFile, kPopup}}), "");
  // Exercises every optional card member at once: renderer 1, a start with an offset and an end in
  // UTC, both tabs, position 0, a priority, dismissible, a deeplink tap and a nested text body.
  // The id promo-2 matches the file name.
  EXPECT_EQ(checkRelease({{"sdui/cards/promo-2.json",
                           R"({
  "schema": 1, "id": "promo-2", "audience": "all", "minRenderer": 1,
  "start": "2026-11-08T00:00:00+05:30", "end": "2026-12-01T00:00:00Z",
  "placement": {"tabs": ["discover", "following"], "position": 0, "priority": 5},
  "dismissible": true, "tap": {"type": "deeplink", "url": "trov://rewards"},
  "body": {"type": "vstack", "children": [{"type": "text", "key": "promo.title", "fallback": "Hi {first_name}"}]}
})"}}),
            "");
}

TEST(Definition, DecodeFailuresStopTheCheck) {
  // Each decode failure is the only finding, and it carries the file but no member path.
  EXPECT_EQ(checkRelease({{kCardFile, "[]"}}), "error: sdui/cards/a.json: must be a JSON object");
  EXPECT_EQ(checkRelease({{kCardFile, "{} {}"}}),
            "error: sdui/cards/a.json: not valid JSON: more than one value in the file");
  EXPECT_EQ(checkRelease({{kCardFile, ""}}), "error: sdui/cards/a.json: not valid JSON: unexpected end of input");
  // Calling definition directly shows its return value: empty when decoding fails, and the id when
  // it is valid.
  StringSet known;
  checker c = newChecker(kCardFile, known);
  EXPECT_EQ(c.definition("[]"), "");
  EXPECT_EQ(c.definition(kCard), "a");
}

TEST(Definition, EmptyObject) {
  // Every required member is reported as missing, in check order, and an absent value shows as
  // nothing.
  const std::string findings =
      "error: sdui/cards/a.json: schema: must be 1 (the schema apps support), got nothing\n"
      "error: sdui/cards/a.json: id: must be 1-64 lowercase letters, digits or hyphens, got nothing\n"
      "error: sdui/cards/a.json: audience: must be \"all\" or \"targeted\", got nothing\n"
      "error: sdui/cards/a.json: placement: is required: {\"tabs\": [\"discover\"], \"position\": 3}\n"
      "error: sdui/cards/a.json: body: is required";
  EXPECT_EQ(checkRelease({{kCardFile, "{}"}}), findings);
  // A popup has no required placement, so its list is one finding shorter.
  EXPECT_EQ(checkRelease({{kPopupFile, "{}"}}),
            "error: sdui/popups/a.json: schema: must be 1 (the schema apps support), got nothing\n"
            "error: sdui/popups/a.json: id: must be 1-64 lowercase letters, digits or hyphens, got nothing\n"
            "error: sdui/popups/a.json: audience: must be \"all\" or \"targeted\", got nothing\n"
            "error: sdui/popups/a.json: body: is required");
}

TEST(Definition, SchemaAndRenderer) {
  auto schema = [](const std::string& got) {
    return "error: sdui/cards/a.json: schema: must be 1 (the schema apps support), got " + got;
  };
  // Whole-valued numbers such as 1.0 and 1e0 pass as integers, but strings never do. minRenderer
  // is bounded only above, so 0 and -3 pass, while 2 exceeds the single renderer the apps have.
  expectCards({
      {R"("schema":1.0)", ""},
      {R"("schema":1e0)", ""},
      {R"("schema":"1")", schema("\"1\"")},
      {R"("schema":2)", schema("2")},
      {R"("schema":null)", schema("nothing")},
      {R"("minRenderer":0)", ""},
      {R"("minRenderer":-3)", ""},
      {R"("minRenderer":1.0)", ""},
      {R"("minRenderer":2)",
       "error: sdui/cards/a.json: minRenderer: renderer 2 does not exist yet (apps have 1), so no app would show this"},
      {R"("minRenderer":1.5)", "error: sdui/cards/a.json: minRenderer: must be a whole number, got 1.5"},
      {R"("minRenderer":null)", "error: sdui/cards/a.json: minRenderer: must be a whole number, got nothing"},
  });
}

TEST(Definition, Id) {
  auto bad = [](const std::string& got) {
    return "error: sdui/cards/a.json: id: must be 1-64 lowercase letters, digits or hyphens, got " + got;
  };
  // Ids must use lowercase letters, digits and hyphens, so uppercase, underscores, a number and
  // the empty string all fail. For the 65-character case, show is expected to cut the value to 56
  // characters plus an ellipsis. Id b in a.json draws only a warning.
  expectCards({
      {R"("id":"Promo")", bad("\"Promo\"")},
      {R"("id":"a_b")", bad("\"a_b\"")},
      {R"("id":5)", bad("5")},
      {R"("id":"")", bad("\"\"")},
      {"\"id\":\"" + std::string(65, 'a') + "\"", bad("\"" + std::string(56, 'a') + "...")},
      {R"("id":"b")",
       "warning: sdui/cards/a.json: id: file name should be b.json, so the release reads clearly"},
  });
  // Builds a card at the given path with the given id, to test how the file name is matched.
  auto named = [](const std::string& file, const std::string& id) {
    return checkRelease({{file, with(kCard, "\"id\":\"" + id + "\"")}});
  };
  // Digit-only and lone-hyphen ids are valid.
  EXPECT_EQ(named("sdui/cards/123.json", "123"), "");
  EXPECT_EQ(named("sdui/cards/-.json", "-"), "");
  // Only the base name after the last slash is compared, so the summer sub-folder does not matter.
  EXPECT_EQ(named("sdui/cards/summer/promo.json", "promo"), "");
  std::string id64(64, 'z');
  // Sixty-four characters is the longest accepted id.
  EXPECT_EQ(named("sdui/cards/" + id64 + ".json", id64), "");
  // The name comparison is case-sensitive, so Promo.json warns for id promo.
  EXPECT_EQ(named("sdui/cards/Promo.json", "promo"),
            "warning: sdui/cards/Promo.json: id: file name should be promo.json, so the release reads clearly");
}

TEST(Definition, Audience) {
  auto bad = [](const std::string& got) {
    return "error: sdui/cards/a.json: audience: must be \"all\" or \"targeted\", got " + got;
  };
  // Only the exact strings all and targeted pass; a change of case or wrapping in an array fails.
  expectCards({
      {R"("audience":"targeted")", ""},
      {R"("audience":"All")", bad("\"All\"")},
      {R"("audience":["all"])", bad("[\"all\"]")},
      {R"("audience":null)", bad("nothing")},
  });
}

TEST(Definition, Times) {
  auto bad = [](const std::string& key, const std::string& got) {
    return "error: sdui/cards/a.json: " + key +
           ": must be a time like 2026-11-08T00:00:00+05:30 (seconds, no fraction), got " + got;
  };
  const std::string before = "warning: sdui/cards/a.json: end: is before start, so this never shows";
  // Accepted times have seconds and a Z or ±hh:mm offset, as in 2028-02-29T23:59:59-23:59. A
  // fraction, lowercase t or z, missing seconds, impossible dates (2026-02-30, or 2026-02-29 since
  // 2026 is not a leap year), hour 24, second 60, month 13, a missing offset, a non-string and
  // null all fail. In the offset pairs, 10:00+05:30 is 04:30Z, so 04:29:59Z is before it and the
  // equal 04:30:00Z is not. When either time fails to parse, no order warning is given.
  expectCards({
      {R"("start":"2026-11-08T00:00:00+05:30")", ""},
      {R"("end":"2026-11-08T00:00:00Z")", ""},
      {R"("start":"2028-02-29T23:59:59-23:59")", ""},
      {R"("start":"2026-11-08T00:00:00.5Z")", bad("start", "\"2026-11-08T00:00:00.5Z\"")},
      {R"("start":"2026-11-08t00:00:00z")", bad("start", "\"2026-11-08t00:00:00z\"")},
      {R"("start":"2026-11-08T00:00Z")", bad("start", "\"2026-11-08T00:00Z\"")},
      {R"("start":"2026-02-30T00:00:00Z")", bad("start", "\"2026-02-30T00:00:00Z\"")},
      {R"("start":"2026-02-29T00:00:00Z")", bad("start", "\"2026-02-29T00:00:00Z\"")},
      {R"("start":"2026-11-08T24:00:00Z")", bad("start", "\"2026-11-08T24:00:00Z\"")},
      {R"("start":"2026-11-08T00:00:60Z")", bad("start", "\"2026-11-08T00:00:60Z\"")},
      {R"("start":"2026-13-08T00:00:00Z")", bad("start", "\"2026-13-08T00:00:00Z\"")},
      {R"("end":20261108)", bad("end", "20261108")},
      {R"("end":null)", bad("end", "nothing")},
      // Instants compare with their offsets.
      {R"("start":"2026-11-08T10:00:00+05:30","end":"2026-11-08T05:00:00Z")", ""},
      {R"("start":"2026-11-08T10:00:00+05:30","end":"2026-11-08T04:29:59Z")", before},
      {R"("start":"2026-11-08T10:00:00+05:30","end":"2026-11-08T04:30:00Z")", ""},
      {R"("start":"2026-11-08T00:00:00Z","end":"2026-11-07T23:59:59Z")", before},
      {R"("start":"2026-11-08T00:00:00z","end":"2026-11-07T23:59:59Z")",
       bad("start", "\"2026-11-08T00:00:00z\"")},
      {R"("start":"2026-11-08T00:00:00Z","end":"2026-11-07T00:00:00")",
       bad("end", "\"2026-11-07T00:00:00\"")},
  });
}

TEST(Definition, Placement) {
  auto tabs = [](const std::string& got) {
    return "error: sdui/cards/a.json: placement.tabs: must be a non-empty list of \"discover\" and/or "
           "\"following\", got " + got;
  };
  auto position = [](const std::string& got) {
    return "error: sdui/cards/a.json: placement.position: must be a whole number from 0 to 50 (posts "
           "before the card), got " + got;
  };
  const std::string required =
      "error: sdui/cards/a.json: placement: is required: {\"tabs\": [\"discover\"], \"position\": 3}";
  // Tabs may repeat and may list both names, position runs from 0 to 50, and 3.0 counts as whole.
  // Bad or missing tabs and positions are errors. A null or array placement gives the single
  // required error. A non-integer priority and unknown keys give only warnings, and unknown keys
  // come sorted, with uppercase Area before zone.
  expectCards({
      {R"("placement":{"tabs":["following","discover","discover"],"position":50})", ""},
      {R"("placement":{"tabs":["discover"],"position":0})", ""},
      {R"("placement":{"tabs":["discover"],"position":3.0})", ""},
      {R"("placement":{"tabs":[],"position":3})", tabs("[]")},
      {R"("placement":{"tabs":["Discover"],"position":3})", tabs("[\"Discover\"]")},
      {R"("placement":{"tabs":[1,"x",null],"position":3})", tabs("[1,\"x\",null]")},
      {R"("placement":{"tabs":"discover","position":3})", tabs("\"discover\"")},
      {R"("placement":{"position":3})", tabs("nothing")},
      {R"("placement":{"tabs":["discover"],"position":-1})", position("-1")},
      {R"("placement":{"tabs":["discover"],"position":51})", position("51")},
      {R"("placement":{"tabs":["discover"],"position":2.5})", position("2.5")},
      {R"("placement":{"tabs":["discover"]})", position("nothing")},
      {R"("placement":null)", required},
      {R"("placement":[{"tabs":["discover"],"position":3}])", required},
      {R"("placement":{"tabs":["discover"],"position":3,"priority":"high","zone":1,"Area":2})",
       "warning: sdui/cards/a.json: placement.priority: must be a whole number; the app ignores \"high\" and uses 0\n"
       "warning: sdui/cards/a.json: placement.Area: \"Area\" is not a field of placement; the app ignores it\n"
       "warning: sdui/cards/a.json: placement.zone: \"zone\" is not a field of placement; the app ignores it"},
  });
}

TEST(Definition, KindSpecificMembers) {
  // Popup members on a card draw unknown-key warnings sorted by name. A bad dismissible is only a
  // warning, while a null tap or body is an error.
  expectCards({
      {R"("dismissible":false,"tap":{"type":"dismiss"})", ""},
      {R"("dismissible":"no")",
       "warning: sdui/cards/a.json: dismissible: must be true or false; the app ignores \"no\" and uses its default"},
      {R"("tap":null)",
       "error: sdui/cards/a.json: tap: must be an action like {\"type\": \"deeplink\", \"url\": \"trov://rewards\"}"},
      {R"("body":null)",
       "error: sdui/cards/a.json: body: must be a component like {\"type\": \"text\", ...}"},
      {R"("priority":1,"closeButton":true)",
       "warning: sdui/cards/a.json: closeButton: \"closeButton\" is not a field of a card; the app ignores it\n"
       "warning: sdui/cards/a.json: priority: \"priority\" is not a field of a card; the app ignores it"},
  });
  // A popup's priority has no range, so -5 passes.
  EXPECT_EQ(popup(R"("priority":-5,"closeButton":false)"), "");
  // On a popup, a fractional priority and a null closeButton draw warnings, and the card-only
  // members come sorted as unknown keys.
  EXPECT_EQ(popup(R"("priority":2.5,"closeButton":null,"tap":{"type":"dismiss"},"placement":{},"dismissible":true)"),
            "warning: sdui/popups/a.json: priority: must be a whole number; the app ignores 2.5 and uses 0\n"
            "warning: sdui/popups/a.json: closeButton: must be true or false; the app ignores nothing and uses its default\n"
            "warning: sdui/popups/a.json: dismissible: \"dismissible\" is not a field of a popup; the app ignores it\n"
            "warning: sdui/popups/a.json: placement: \"placement\" is not a field of a popup; the app ignores it\n"
            "warning: sdui/popups/a.json: tap: \"tap\" is not a field of a popup; the app ignores it");
  // The kind follows the folder; sub-folders count.
  EXPECT_EQ(checkRelease({{"sdui/popups/x/a.json", kCard}}),
            "warning: sdui/popups/x/a.json: placement: \"placement\" is not a field of a popup; the app ignores it");
}

TEST(Definition, OrderOfFindings) {
  // Findings follow the checker's order of schema, minRenderer, id, audience, times, placement,
  // dismissible, tap, unknown keys and then body, not the order of members in the file. Errors and
  // warnings are mixed together. Unknown top-level keys sort Alpha before zeta, and placement's x
  // is reported inside the placement findings.
  EXPECT_EQ(checkRelease({{"sdui/cards/x.json", R"({
  "zeta": 1, "body": {"type": "spacer", "height": 100}, "tap": {"type": "web", "url": "http://x"},
  "dismissible": 1, "placement": {"tabs": [], "position": 99, "priority": 1.5, "x": 0},
  "end": "2026-01-01T00:00:00Z", "start": "2026-01-02T00:00:00Z", "audience": "some",
  "id": "promo", "minRenderer": 7, "schema": 0, "Alpha": true
})"}}),
            "error: sdui/cards/x.json: schema: must be 1 (the schema apps support), got 0\n"
            "error: sdui/cards/x.json: minRenderer: renderer 7 does not exist yet (apps have 1), so no app would show this\n"
            "warning: sdui/cards/x.json: id: file name should be promo.json, so the release reads clearly\n"
            "error: sdui/cards/x.json: audience: must be \"all\" or \"targeted\", got \"some\"\n"
            "warning: sdui/cards/x.json: end: is before start, so this never shows\n"
            "error: sdui/cards/x.json: placement.tabs: must be a non-empty list of \"discover\" and/or \"following\", got []\n"
            "error: sdui/cards/x.json: placement.position: must be a whole number from 0 to 50 (posts before the card), got 99\n"
            "warning: sdui/cards/x.json: placement.priority: must be a whole number; the app ignores 1.5 and uses 0\n"
            "warning: sdui/cards/x.json: placement.x: \"x\" is not a field of placement; the app ignores it\n"
            "warning: sdui/cards/x.json: dismissible: must be true or false; the app ignores 1 and uses its default\n"
            "error: sdui/cards/x.json: tap.url: web link must be https://<host>, got \"http://x\"\n"
            "warning: sdui/cards/x.json: Alpha: \"Alpha\" is not a field of a card; the app ignores it\n"
            "warning: sdui/cards/x.json: zeta: \"zeta\" is not a field of a card; the app ignores it\n"
            "error: sdui/cards/x.json: body.height: must be a number from 0 to 64, got 100");
}

}  // namespace
}  // namespace vesk::sdui
