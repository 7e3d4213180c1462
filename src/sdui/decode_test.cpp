/*
 * Tests decodeObject and decodeValue through their error messages and the trees they build: fault
 * texts with byte offsets, number literals kept as written, last-wins repeated members in sorted
 * order, string escapes and UTF-8 repair, the nesting limit, and deep trees shown and freed
 * without recursion. decodeFault reduces each result to "ok" or the message, so the cases can be
 * table-driven.
 */
#include "sdui/decode.h"

#include <gtest/gtest.h>

#include "sdui/show.h"

namespace vesk::sdui {
namespace {

std::string decodeFault(const std::string& text) {
  Result<Object> o = decodeObject(text);
  return o.ok() ? "ok" : o.error().message;
}

// Offsets count bytes from 0: in {"a" 1} the 1 is at offset 5. A leading byte-order mark is a
// fault, and a trailing NUL byte counts as a second value, not as white space.
TEST(DecodeObject, Faults) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"", "not valid JSON: unexpected end of input"},
      {" \n\t\r ", "not valid JSON: unexpected end of input"},
      {"{", "not valid JSON: unexpected end of input"},
      {"{\"a\":\"b", "not valid JSON: unexpected end of input"},
      {"{\"a\":-", "not valid JSON: unexpected end of input"},
      {"{\"a\":tr", "not valid JSON: unexpected end of input"},
      {"[]", "must be a JSON object"},
      {"null", "must be a JSON object"},
      {"\"x\"", "must be a JSON object"},
      {"-0.5e3", "must be a JSON object"},
      {"true", "must be a JSON object"},
      {"{} {}", "not valid JSON: more than one value in the file"},
      {"{} 1", "not valid JSON: more than one value in the file"},
      {"1 2", "not valid JSON: more than one value in the file"},
      {"{}x", "not valid JSON: more than one value in the file"},
      {"{}\n\n", "ok"},
      {"\n {\"a\" : [ 1 , {} ] }\r\n", "ok"},
      {"{\"a\" 1}", "not valid JSON: invalid character '1' at offset 5 after a member name (expected ':')"},
      {"{\"a\":1 \"b\":2}",
       "not valid JSON: invalid character '\"' at offset 7 after an object member (expected ',' or '}')"},
      {"{\"a\":[1 2]}",
       "not valid JSON: invalid character '2' at offset 8 after an array element (expected ',' or ']')"},
      {"{\"a\":[1,]}", "not valid JSON: invalid character ']' at offset 8 where a value should start"},
      {"{\"a\":1,}", "not valid JSON: invalid character '}' at offset 7 where a member name should start"},
      {"{a:1}", "not valid JSON: invalid character 'a' at offset 1 where a member name should start"},
      {"{\"a\":01}",
       "not valid JSON: invalid character '1' at offset 6 after an object member (expected ',' or '}')"},
      {"{\"a\":1.}", "not valid JSON: invalid character '}' at offset 7 in a number"},
      {"{\"a\":1e}", "not valid JSON: invalid character '}' at offset 7 in a number"},
      {"{\"a\":+1}", "not valid JSON: invalid character '+' at offset 5 where a value should start"},
      {"{\"a\":tru}", "not valid JSON: invalid character '}' at offset 8 in a literal"},
      {"{\"a\":NaN}", "not valid JSON: invalid character 'N' at offset 5 where a value should start"},
      {"{\"a\":\"\x01\"}", "not valid JSON: invalid byte 0x01 at offset 6 in a string"},
      {"{\"a\":\"\\x\"}", "not valid JSON: invalid character 'x' at offset 7 in an escape sequence"},
      {"{\"a\":\"\\u12g4\"}", "not valid JSON: invalid character 'g' at offset 10 in a \\u escape"},
      {"{'a':1}", "not valid JSON: invalid byte 0x27 at offset 1 where a member name should start"},
      {"\xEF\xBB\xBF{}", "not valid JSON: invalid byte 0xef at offset 0 where a value should start"},
      {std::string("{}\0", 3), "not valid JSON: more than one value in the file"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeFault(c.text), c.want) << c.text;
}

TEST(DecodeObject, KeepsNumberLiteralsAndLastRepeatedMember) {
  // big has 401 digits, far beyond double range; it and 1e400 are kept as written, as are 1.50 and
  // -0.
  std::string big = "1" + std::string(400, '0');
  Result<Object> o = decodeObject("{\"a\":1.50,\"b\":1e400,\"c\":-0,\"d\":" + big +
                                  ",\"e\":{\"x\":1},\"f\":0,\"e\":[2],\"g\":null}");
  ASSERT_TRUE(o.ok()) << o.error().message;
  EXPECT_EQ(o->get("a").number()->literal, "1.50");
  EXPECT_EQ(o->get("b").number()->literal, "1e400");
  EXPECT_EQ(o->get("c").number()->literal, "-0");
  EXPECT_EQ(o->get("d").number()->literal, big);
  EXPECT_EQ(show(o->get("e")), "[2]");
  // Seven members: the repeated e counts once, with its last value [2], and g is present though
  // null.
  EXPECT_EQ(o->members().size(), 7u);
  EXPECT_TRUE(o->has("g"));
  EXPECT_TRUE(o->get("g").isNull());
  // get on a missing name also gives null, so only has tells h apart from g.
  EXPECT_FALSE(o->has("h"));
  EXPECT_TRUE(o->get("h").isNull());
}

TEST(DecodeObject, ManyMembersSortedWithLastRepeatCounting) {
  std::string json = "{";
  // i runs from 29 down to 0 and i % 20 names k9..k0, then k19..k0, so k0 through k9 appear twice;
  // the later, smaller i wins, and k5 ends as 5, not 25.
  for (int i = 29; i >= 0; --i) json += "\"k" + std::to_string(i % 20) + "\":" + std::to_string(i) + ",";
  json += "\"\xC3\xA9\":1,\"Z\":2}";
  Result<Object> o = decodeObject(json);
  ASSERT_TRUE(o.ok()) << o.error().message;
  std::string names;
  for (const Member& m : o->members()) names += m.name + "=" + m.value.number()->literal + " ";
  // Order is by bytes: Z before k, k10 before k2, and the non-ASCII name last.
  EXPECT_EQ(names,
            "Z=2 k0=0 k1=1 k10=10 k11=11 k12=12 k13=13 k14=14 k15=15 k16=16 k17=17 k18=18 k19=19 "
            "k2=2 k3=3 k4=4 k5=5 k6=6 k7=7 k8=8 k9=9 \xC3\xA9=1 ");
}

TEST(DecodeObject, Strings) {
  struct Case {
    std::string json, want;
  } cases[] = {
      {R"("a\"\\\/\b\f\n\r\t")", "a\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\u0000")", std::string("\0", 1)},
      // Lone surrogates and bytes that are not UTF-8 become U+FFFD.
      {R"("\ud800")", "\xEF\xBF\xBD"},
      {R"("\udc00x")", "\xEF\xBF\xBDx"},
      {R"("\ud800\u0041")", "\xEF\xBF\xBD" "A"},
      {R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {"\"a\xFF\xC3\"", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xC3\xA9\"", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    // Each case is used as both name and value, so member names and string values go through the
    // same unescaping.
    Result<Object> o = decodeObject("{" + c.json + ":" + c.json + "}");
    ASSERT_TRUE(o.ok()) << c.json << ": " << o.error().message;
    ASSERT_EQ(o->members().size(), 1u);
    EXPECT_EQ(o->members()[0].name, c.want) << c.json;
    EXPECT_EQ(*o->members()[0].value.string(), c.want) << c.json;
  }
}

// nested(n) puts n-1 arrays inside the object, n levels counting the object.
std::string nested(int levels) {
  // An object holding arrays, levels deep in all.
  return "{\"a\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

TEST(DecodeObject, NestingLimit) {
  // maxNesting levels decode; one more fails at offset 10004, where the bracket opening level
  // 10001 sits, after the 5 bytes of {"a": and 9999 brackets.
  EXPECT_EQ(decodeFault(nested(maxNesting)), "ok");
  EXPECT_EQ(decodeFault(nested(maxNesting + 1)),
            "not valid JSON: nested deeper than 10000 levels at offset 10004");
  // Far deeper input, closed or not, fails the same way without exhausting
  // the stack.
  EXPECT_EQ(decodeFault("{\"a\":" + std::string(2000000, '[')),
            "not valid JSON: nested deeper than 10000 levels at offset 10004");
  std::string objects;
  for (int i = 0; i < 200000; ++i) objects += "{\"a\":";
  // Each {"a": is 5 bytes, so the object that would be level 10001 starts at offset 50000.
  EXPECT_EQ(decodeFault(objects), "not valid JSON: nested deeper than 10000 levels at offset 50000");
}

TEST(Value, DeepTreesAreFreedAndShownWithoutRecursion) {
  Value v{Array()};
  // A million levels, alternating arrays and objects, so that both show and the assignment that
  // frees the tree must not recurse once per level.
  for (int i = 0; i < 1000000; ++i) {
    Array a;
    a.push_back(std::move(v));
    if (i % 2) {
      Object o;
      o.mutableMembers().push_back(Member{"k", Value(std::move(a))});
      v = Value(std::move(o));
    } else {
      v = Value(std::move(a));
    }
  }
  std::string s = show(v);
  EXPECT_EQ(s.substr(0, 14), "{\"k\":[[{\"k\":[[");
  EXPECT_EQ(s.size(), 60u);
  v = Value();  // frees the old tree
  EXPECT_TRUE(v.isNull());
}

}  // namespace
}  // namespace vesk::sdui
