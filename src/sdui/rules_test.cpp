/*
 * Unit tests for the single-value rules, the problem text, path joining, integer reading and the
 * hand-written patterns. Rule tests feed one JSON value through runRule, whose findings carry the
 * file name c.json, and compare the joined finding lines; an empty want means no finding. names,
 * when given, is the release file list the asset rule looks in.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "base/format.h"
#include "sdui/checker.h"
#include "sdui/patterns.h"
#include "sdui/test_helpers.h"

namespace vesk::sdui {
namespace {

using testing::runRule;

struct Case {
  std::string json, want;
};

// Runs each case on its own and labels a failure with its input JSON.
template <typename Rule>
void expectFindings(const std::vector<Case>& cases, Rule rule,
                    const std::vector<std::string>& names = {}) {
  for (const Case& c : cases) EXPECT_EQ(runRule(c.json, rule, names), c.want) << c.json;
}

// An empty path drops its segment and colon; a severity outside the enum still prints as error
// because only SeverityWarning prints as warning.
TEST(Problem, String) {
  Problem p{"sdui/cards/promo.json", "body.children[1].maxLines", "must be from 1 to 20, got 0",
            SeverityError};
  EXPECT_EQ(p.String(),
            "error: sdui/cards/promo.json: body.children[1].maxLines: must be from 1 to 20, got 0");
  p.Path = "";
  p.Severity = SeverityWarning;
  EXPECT_EQ(p.String(), "warning: sdui/cards/promo.json: must be from 1 to 20, got 0");
  p.Severity = static_cast<Severity>(7);
  EXPECT_EQ(p.String(), "error: sdui/cards/promo.json: must be from 1 to 20, got 0");
}

// join adds a dot only when the base path is non-empty.
TEST(Join, Paths) {
  EXPECT_EQ(join("", "id"), "id");
  EXPECT_EQ(join("tap", "url"), "tap.url");
  EXPECT_EQ(join("body.children[0]", "label"), "body.children[0].label");
}

// integer takes any literal whose value is a whole number within int64, so forms like 3.0, 1e2 or
// 1.5e1 pass, while 2.5, anything past INT64_MAX and non-numbers give nullopt.
TEST(Integer, Literals) {
  struct {
    std::string json;
    std::optional<int64_t> want;
  } cases[] = {
      {"3", 3},
      {"-7", -7},
      {"-0", 0},
      {"3.0", 3},
      {"1e2", 100},
      {"2E1", 20},
      {"1.5e1", 15},
      {"0.0e0", 0},
      {"1e-400", 0},  // too small to represent reads as zero, not as a range error
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-9.223372036854775808e18", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"9.3e18", std::nullopt},
      {"2.5", std::nullopt},
      {"1e20", std::nullopt},
      {"1e400", std::nullopt},
      {"\"3\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    Result<Value> v = decodeValue(c.json);
    // Every input here is valid JSON, so a decode failure stops the test instead of reading as a
    // rule result.
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(integer(*v), c.want) << c.json;
  }
}

TEST(Rules, Number) {
  // number hands back the accepted value; the warning after it lets the expected lines show 4.8e1
  // read as 48 and 1e-400 as 0.
  auto rule = [](checker& c, const Value& v) {
    std::optional<double> n = c.number(*v.object(), "p", "cornerRadius", 48);
    if (n) c.warnf("got", formatG(*n));  // makes the result visible
  };
  // Bounds are inclusive, -0 is accepted and keeps its sign in the output, and null counts as
  // present, so it errors instead of passing as absent.
  expectFindings({
      {R"({})", ""},
      {R"({"cornerRadius":0})", "warning: c.json: got: 0"},
      {R"({"cornerRadius":-0})", "warning: c.json: got: -0"},
      {R"({"cornerRadius":48})", "warning: c.json: got: 48"},
      {R"({"cornerRadius":4.8e1})", "warning: c.json: got: 48"},
      {R"({"cornerRadius":1e-400})", "warning: c.json: got: 0"},
      {R"({"cornerRadius":48.001})", "error: c.json: p.cornerRadius: must be a number from 0 to 48, got 48.001"},
      {R"({"cornerRadius":-1})", "error: c.json: p.cornerRadius: must be a number from 0 to 48, got -1"},
      {R"({"cornerRadius":1e400})", "error: c.json: p.cornerRadius: must be a number from 0 to 48, got 1e400"},
      {R"({"cornerRadius":null})", "error: c.json: p.cornerRadius: must be a number from 0 to 48, got nothing"},
      {R"({"cornerRadius":"3"})", "error: c.json: p.cornerRadius: must be a number from 0 to 48, got \"3\""},
  }, rule);
}

// Both rules only warn; a whole number in exponent form passes, and a null or a wrong kind is
// reported with the value the app drops.
TEST(Rules, OptionalBoolAndInt) {
  expectFindings({
      {R"({})", ""},
      {R"({"loop":true,"priority":-3})", ""},
      {R"({"loop":false,"priority":1e2})", ""},
      {R"({"loop":null,"priority":null})",
       "warning: c.json: loop: must be true or false; the app ignores nothing and uses its default\n"
       "warning: c.json: priority: must be a whole number; the app ignores nothing and uses 0"},
      {R"({"loop":"true","priority":2.5})",
       "warning: c.json: loop: must be true or false; the app ignores \"true\" and uses its default\n"
       "warning: c.json: priority: must be a whole number; the app ignores 2.5 and uses 0"},
  }, [](checker& c, const Value& v) {
    c.optionalBool(*v.object(), "", "loop");
    c.optionalInt(*v.object(), "", "priority");
  });
}

// Warnings come in byte order of member names, not source order: uppercase before lowercase and a
// multi-byte name after z; the path shows the raw name while the message quotes it escaped.
TEST(Rules, UnknownKeys) {
  expectFindings({
      {R"({"key":"k","fallback":"f"})", ""},
      {R"({"b":1,"key":"k","A":2,"a":3})",
       "warning: c.json: p.A: \"A\" is not a field of text; the app ignores it\n"
       "warning: c.json: p.a: \"a\" is not a field of text; the app ignores it\n"
       "warning: c.json: p.b: \"b\" is not a field of text; the app ignores it"},
      {R"({"é":1,"z":2,"Z":3})",
       "warning: c.json: p.Z: \"Z\" is not a field of text; the app ignores it\n"
       "warning: c.json: p.z: \"z\" is not a field of text; the app ignores it\n"
       "warning: c.json: p.é: \"é\" is not a field of text; the app ignores it"},
      {R"({"a\"b\n":1})", "warning: c.json: p.a\"b\n: \"a\\\"b\\n\" is not a field of text; the app ignores it"},
  }, [](checker& c, const Value& v) { c.unknownKeys(*v.object(), "p", set({"key", "fallback"}), "text"); });
}

// chars500 holds 500 two-byte characters, 1000 bytes, so the limit is shown to count characters;
// one more character crosses it.
TEST(Rules, Text) {
  std::string chars500;
  for (int i = 0; i < 500; ++i) chars500 += "\xC3\xA9";
  // The placeholder case shows what findPlaceholders matches: names start with a letter or
  // underscore and are case-sensitive, a space or digit start and empty braces are skipped, {name}
  // is found inside doubled braces, and {first_name} draws nothing.
  expectFindings({
      {R"({"key":"k"})", ""},
      {R"({"fallback":""})", ""},
      {R"({"key":"","fallback":"Hi {first_name}!"})", ""},
      {R"("hello")", "error: c.json: p: must be {\"key\": \"...\", \"fallback\": \"...\"}"},
      {R"(null)", "error: c.json: p: must be {\"key\": \"...\", \"fallback\": \"...\"}"},
      {R"({})", "error: c.json: p: needs a key or a fallback"},
      // No string at all: one error and no word on the kinds; the key check still runs.
      {R"({"key":5})", "error: c.json: p: needs a key or a fallback"},
      {R"({"key":5,"fallback":null,"x":1})",
       "error: c.json: p: needs a key or a fallback\n"
       "warning: c.json: p.x: \"x\" is not a field of text; the app ignores it"},
      {R"({"key":5,"fallback":"f"})", "warning: c.json: p.key: must be text; the app ignores it (got 5)"},
      {R"({"key":"k","fallback":null,"zz":1})",
       "warning: c.json: p.fallback: must be text; the app ignores it (got nothing)\n"
       "warning: c.json: p.zz: \"zz\" is not a field of text; the app ignores it"},
      {"{\"fallback\":\"" + chars500 + "\"}", ""},
      {"{\"fallback\":\"" + chars500 + "x\"}", "error: c.json: p.fallback: is longer than 500 characters"},
      {R"({"fallback":"{First_Name} {name} {_x} { x} {1a} {} {{name}} {first_name}"})",
       "warning: c.json: p.fallback: {First_Name} is shown as written; only {first_name} is filled in\n"
       "warning: c.json: p.fallback: {name} is shown as written; only {first_name} is filled in\n"
       "warning: c.json: p.fallback: {_x} is shown as written; only {first_name} is filled in\n"
       "warning: c.json: p.fallback: {name} is shown as written; only {first_name} is filled in"},
  }, [](checker& c, const Value& v) { c.text(v, "p"); });
}

// Pins down the order within one text: the key warning, then the length error, then one warning
// per placeholder as they appear.
TEST(Rules, TextFindingOrder) {
  // 501 plain bytes put the fallback over the limit between its two placeholders.
  std::string long501(501, 'a');
  EXPECT_EQ(runRule("{\"key\":[],\"fallback\":\"{x}" + long501 + "{y}\"}",
                    [](checker& c, const Value& v) { c.text(v, "p"); }),
            "warning: c.json: p.key: must be text; the app ignores it (got [])\n"
            "error: c.json: p.fallback: is longer than 500 characters\n"
            "warning: c.json: p.fallback: {x} is shown as written; only {first_name} is filled in\n"
            "warning: c.json: p.fallback: {y} is shown as written; only {first_name} is filled in");
}

// A bare token string, null, an empty object or a bad token each give one error showing the value
// with members printed sorted; only a good token has its extra members warned about.
TEST(Rules, Color) {
  expectFindings({
      {R"({})", ""},
      {R"({"color":{"token":"onSurfaceVariant"}})", ""},
      {R"({"color":"primary"})",
       "error: c.json: p.color: colors must be theme tokens like {\"token\": \"primary\"}, got \"primary\""},
      {R"({"color":null})",
       "error: c.json: p.color: colors must be theme tokens like {\"token\": \"primary\"}, got nothing"},
      {R"({"color":{"token":"Primary","alpha":1}})",
       "error: c.json: p.color: colors must be theme tokens like {\"token\": \"primary\"}, got {\"alpha\":1,\"token\":\"Primary\"}"},
      {R"({"color":{}})",
       "error: c.json: p.color: colors must be theme tokens like {\"token\": \"primary\"}, got {}"},
      {R"({"color":{"token":"accent","alpha":0.5}})",
       "warning: c.json: p.color.alpha: \"alpha\" is not a field of a color; the app ignores it"},
  }, [](checker& c, const Value& v) { c.color(*v.object(), "p", "color"); });
}

// The image rule has no suffix requirement, while the lottie rule needs a lowercase .json ending.
TEST(Rules, Asset) {
  // images/a..b.png is listed, so its refusal comes from the .. rule alone.
  std::vector<std::string> names = {"images/a.png", "images/a..b.png", "images/Logo.png",
                                    "lottie/a.json", "lottie/b.JSON", "lottie/c.txt", "other/x.png"};
  auto image = [](checker& c, const Value& v) { c.asset(*v.object(), "p", "images/", "", "an image"); };
  auto lottie = [](checker& c, const Value& v) {
    c.asset(*v.object(), "p", "lottie/", ".json", "a Lottie animation");
  };
  auto imageError = [](const std::string& got) {
    return "error: c.json: p.src: an image must be an asset in this release under images/, got " + got;
  };
  // Lookup is exact and case-sensitive, a doubled dot or a path through .. is refused, and a
  // missing or non-text src fails too.
  expectFindings({
      {R"({"src":"images/a.png"})", ""},
      {R"({"src":"images/Logo.png"})", ""},
      {R"({"src":"images/logo.png"})", imageError("\"images/logo.png\"")},
      {R"({"src":"images/a..b.png"})", imageError("\"images/a..b.png\"")},
      {R"({"src":"images/../other/x.png"})", imageError("\"images/../other/x.png\"")},
      {R"({"src":"other/x.png"})", imageError("\"other/x.png\"")},
      {R"({"src":"images/missing.png"})", imageError("\"images/missing.png\"")},
      {R"({"src":5})", imageError("5")},
      {R"({})", imageError("nothing")},
  }, image, names);
  expectFindings({
      {R"({"src":"lottie/a.json"})", ""},
      {R"({"src":"lottie/b.JSON"})",
       "error: c.json: p.src: a Lottie animation must be an asset in this release under lottie/, got \"lottie/b.JSON\""},
      {R"({"src":"lottie/c.txt"})",
       "error: c.json: p.src: a Lottie animation must be an asset in this release under lottie/, got \"lottie/c.txt\""},
  }, lottie, names);
}

// 64 bytes is the longest id accepted; the 65-byte one is echoed cut short, as an opening quote,
// 56 letters and an ellipsis.
TEST(Rules, Entity) {
  std::string id64(64, 'a'), id65(65, 'a');
  auto err = [](const std::string& got) {
    return "error: c.json: p.id: must be 1-64 letters, digits, _ or -, got " + got;
  };
  // Empty text, a space, a trailing newline, a non-ASCII letter and non-text values all fail the
  // same way.
  expectFindings({
      {R"({"id":"Room_42-x"})", ""},
      {"{\"id\":\"" + id64 + "\"}", ""},
      {"{\"id\":\"" + id65 + "\"}", err("\"" + std::string(56, 'a') + "...")},
      {R"({"id":""})", err("\"\"")},
      {R"({"id":"a b"})", err("\"a b\"")},
      {R"({"id":"ab\n"})", err("\"ab\\n\"")},
      {R"({"id":"é"})", err("\"é\"")},
      {R"({"id":42})", err("42")},
      {R"({})", err("nothing")},
  }, [](checker& c, const Value& v) { c.entity(*v.object(), "p"); });
}

// notAction is the single error for anything without a non-empty text type; deeplink and web build
// the url errors.
TEST(Rules, Action) {
  const std::string notAction =
      "error: c.json: tap: must be an action like {\"type\": \"deeplink\", \"url\": \"trov://rewards\"}";
  auto deeplink = [](const std::string& got) {
    return "error: c.json: tap.url: deeplink must be trov://<route>, got " + got;
  };
  auto web = [](const std::string& got) {
    return "error: c.json: tap.url: web link must be https://<host>, got " + got;
  };
  expectFindings({
      {R"({"type":"deeplink","url":"trov://rewards"})", ""},
      {R"({"type":"deeplink","url":"trov://rewards/daily?tab=2#top"})", ""},
      {R"({"type":"deeplink","url":"trov://user@rewards:8080"})", ""},
      {R"({"type":"web","url":"https://example.com"})", ""},
      {R"({"type":"web","url":"https://[::1]:443/x"})", ""},
      {R"({"type":"dismiss"})", ""},
      {R"({"type":"dismiss","url":"not a url"})", ""},
      {R"({"type":"deeplink","url":"trov://"})", deeplink("\"trov://\"")},
      {R"({"type":"deeplink","url":"trov:///rewards"})", deeplink("\"trov:///rewards\"")},
      {R"({"type":"deeplink","url":"trov://:80"})", deeplink("\"trov://:80\"")},
      {R"({"type":"deeplink","url":"TROV://rewards"})", deeplink("\"TROV://rewards\"")},
      {R"({"type":"deeplink","url":"trov://re wards"})", deeplink("\"trov://re wards\"")},
      {R"({"type":"deeplink","url":"trov://rewards\n"})", deeplink("\"trov://rewards\\n\"")},
      {R"({"type":"deeplink","url":"trov://rewards/%zz"})", deeplink("\"trov://rewards/%zz\"")},
      {R"({"type":"deeplink","url":"trov://rewards:8x"})", deeplink("\"trov://rewards:8x\"")},
      {R"({"type":"deeplink","url":"https://rewards"})", deeplink("\"https://rewards\"")},
      {R"({"type":"deeplink"})", deeplink("nothing")},
      {R"({"type":"deeplink","url":7})", deeplink("7")},
      {R"({"type":"web","url":"http://example.com"})", web("\"http://example.com\"")},
      {R"({"type":"web","url":"https://"})", web("\"https://\"")},
      {R"({"type":"web","url":"https://[::1"})", web("\"https://[::1\"")},
      {R"({"type":"Web","url":"https://example.com"})",
       "error: c.json: tap.type: unknown action \"Web\" (deeplink, web or dismiss)"},
      {R"({"type":"deeplink\t"})", "error: c.json: tap.type: unknown action \"deeplink\\t\" (deeplink, web or dismiss)"},
      {R"({"type":""})", notAction},
      {R"({"type":1})", notAction},
      {R"({"url":"trov://rewards","extra":1})", notAction},
      {R"("trov://rewards")", notAction},
      {R"(null)", notAction},
      {R"({"type":"web","url":"http://x","b":1,"a":2})",
       web("\"http://x\"") + "\n"
       "warning: c.json: tap.a: \"a\" is not a field of an action; the app ignores it\n"
       "warning: c.json: tap.b: \"b\" is not a field of an action; the app ignores it"},
      {R"({"type":"share","extra":1})",
       "error: c.json: tap.type: unknown action \"share\" (deeplink, web or dismiss)\n"
       "warning: c.json: tap.extra: \"extra\" is not a field of an action; the app ignores it"},
  }, [](checker& c, const Value& v) { c.action(v, "tap"); });
}

// Scanning resumes after each match or failed candidate, so {a{b} yields only {b} and a brace
// still open at the end yields nothing.
TEST(Patterns, Placeholders) {
  struct {
    std::string text;
    std::vector<std::string_view> want;
  } cases[] = {
      {"", {}},
      {"{a}", {"{a}"}},
      {"{{a}}", {"{a}"}},
      {"{a{b}", {"{b}"}},
      {"{a}{B_9}x{_}", {"{a}", "{B_9}", "{_}"}},
      {"{ a} {1a} {a-b} {} {a", {}},
  };
  // Comparing string_views compares their text, so the found slices match the literals.
  for (const auto& c : cases) EXPECT_EQ(findPlaceholders(c.text), c.want) << c.text;
}

// Only the shape is checked: any digits pass, while a fraction, lowercase T or Z, a missing zone,
// an offset without a colon, trailing bytes or a leading non-ASCII byte pair fail.
TEST(Patterns, TimeText) {
  EXPECT_TRUE(isTimeText("2026-11-08T00:00:00Z"));
  EXPECT_TRUE(isTimeText("2026-11-08T00:00:00+05:30"));
  EXPECT_TRUE(isTimeText("0000-99-99T99:99:99-99:99"));  // ranges are checked when parsed
  for (const char* bad : {"2026-11-08T00:00:00.5Z", "2026-11-08t00:00:00z", "2026-11-08T00:00Z",
                          "2026-11-08T00:00:00", "2026-11-08T00:00:00+0530", "2026-11-08T00:00:00Z\n",
                          "2026-11-08 00:00:00Z", "26-11-08T00:00:00Z", "2026-11-08T00:00:00+05:30:00",
                          "2026-11-08T00:00:00UTC", "\xD9\xA2" "026-11-08T00:00:00Z"})
    EXPECT_FALSE(isTimeText(bad)) << bad;
}

// Definition ids allow only lowercase letters, digits and hyphens, even a lone hyphen; entity ids
// add uppercase and underscore but not dots.
TEST(Patterns, Ids) {
  EXPECT_TRUE(isDefinitionID("promo-2026"));
  EXPECT_TRUE(isDefinitionID("-"));
  EXPECT_TRUE(isDefinitionID(std::string(64, 'a')));
  EXPECT_FALSE(isDefinitionID(std::string(65, 'a')));
  EXPECT_FALSE(isDefinitionID(""));
  EXPECT_FALSE(isDefinitionID("Promo"));
  EXPECT_FALSE(isDefinitionID("a_b"));
  EXPECT_FALSE(isDefinitionID("promo\n"));
  EXPECT_TRUE(isEntityID("A_b-9"));
  EXPECT_FALSE(isEntityID("a.b"));
}

}  // namespace
}  // namespace vesk::sdui
