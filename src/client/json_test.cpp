/*
 * Tests the JSON reader and writer by parsing text with parseJSON and writing it back with
 * writeJSON, comparing against the exact compact output. Malformed input must be refused with a
 * message starting "json: ", and very deep trees must be destroyed without using up the stack. A
 * small recursive record, Rec, is decoded through one shared Decoder to show how names are
 * matched, how null is handled and how type errors are reported. decodeRawObject is tested last
 * for its sorted map, its raw member values and its refusal of anything but an object or null.
 */
#include "client/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vesk::client {
namespace {

using ::testing::HasSubstr;

// Each case pairs the input with the expected output. The first case shows that white space is
// dropped, that 1.50E+3 and -0 keep their literal text, and that the duplicate "b" is written
// twice, in its original place.
TEST(JSON, RewritesCompactlyKeepingOrderAndLiterals) {
  std::pair<std::string, std::string> cases[] = {
      {" { \"b\" : [ 1.50E+3 , -0 , true , false , null ] , \"a\" : { } , \"b\" : \"dup\" } ",
       R"({"b":[1.50E+3,-0,true,false,null],"a":{},"b":"dup"})"},
      {R"("\u0041\/\"<>&\u2028")", R"("A/\"\u003c\u003e\u0026\u2028")"},
      {"\"\xff ok \xc3\"", "\"\xEF\xBF\xBD ok \xEF\xBF\xBD\""},
      {R"({"\u00e9\ud83d\ude00":"\u0000"})", "{\"\xC3\xA9\xF0\x9F\x98\x80\":\"\\u0000\"}"},
      {"[]", "[]"},
      {"12345678901234567890123", "12345678901234567890123"},
      // numbers beyond any float are still JSON
      {"[1e999,-1E-99999," + std::string(400, '9') + "]", "[1e999,-1E-99999," + std::string(400, '9') + "]"},
      // a surrogate escape without its partner is U+FFFD; the escape after
      // it is read on its own
      {R"(["\ud800","\udc00\u0041","\ud800\ud83d\ude00","\ude00\ud83d"])",
       "[\"\xEF\xBF\xBD\",\"\xEF\xBF\xBD" "A\",\"\xEF\xBF\xBD\xF0\x9F\x98\x80\",\"\xEF\xBF\xBD\xEF\xBF\xBD\"]"},
  };
  for (const auto& [in, want] : cases) {
    Result<JSONValue> v = parseJSON(in);
    // An ASSERT stops the test on a failed parse, so *v is never read from an error.
    ASSERT_TRUE(v.ok()) << in << ": " << v.error().message;
    EXPECT_EQ(writeJSON(*v), want);
  }
}

TEST(JSON, RefusesAnythingButOneValue) {
  // Covers trailing values and commas, leading zeros, bad escapes, a raw tab inside a string, a
  // byte order mark, non-string keys and an unterminated string. It also covers nesting 20000
  // deep, which is refused, while the next test's 10000 levels are accepted.
  for (std::string in : std::vector<std::string>{"", "   ", "{} {}", "{\"a\":1} x", "{\"a\":}", "[1,]", "'x'", "01", "NaN", "{\"a\" 1}",
                         "1.", ".5", "-", "1e", "+1", "\"\\x\"", "\"\\u12\"", "\"a\tb\"", "[1 2]", "{\"a\":1,}", "tru",
                         "\xEF\xBB\xBF{}", "{1:2}", "\"abc",
                         std::string(20000, '[') + std::string(20000, ']')}) {
    Result<JSONValue> v = parseJSON(in);
    // Only the first 20 characters are printed, so the deep-nesting input does not flood the
    // failure message.
    ASSERT_FALSE(v.ok()) << in.substr(0, 20);
    EXPECT_THAT(v.error().message, ::testing::StartsWith("json: "));
  }
  // The empty input also pins down the exact message text.
  EXPECT_EQ(parseJSON("").error().message, "json: unexpected end of input");
}

TEST(JSON, DeepValuesAreFreedWithoutRecursion) {
  std::string deep = std::string(10000, '[') + std::string(10000, ']');
  Result<JSONValue> v = parseJSON(deep);
  ASSERT_TRUE(v.ok()) << v.error().message;
  JSONValue tree = JSONValue::array({});
  // Builds a million levels by hand, far past anything the reader accepts. Odd steps wrap the tree
  // in an array and even steps wrap it in an object, so freeing must walk both items and members.
  for (int i = 0; i < 1000000; ++i) {
    JSONValue outer;
    if (i % 2) {
      outer.kind = JSONValue::Kind::Array;
      outer.items.push_back(std::move(tree));
    } else {
      outer.kind = JSONValue::Kind::Object;
      outer.members.emplace_back("k", std::move(tree));
    }
    tree = std::move(outer);
  }
  // This assignment destroys the million-level tree; a recursive destructor would overflow the
  // stack here.
  tree = JSONValue::null();  // frees the old tree
  EXPECT_EQ(writeJSON(tree), "null");
}

// Name and name differ only in case, to test exact-first matching; kids makes the record
// recursive.
struct Rec {
  std::string name;
  std::string Name;
  int64_t n = -1;
  std::map<std::string, std::string> tags;
  std::vector<Rec> kids;
};

// The field lambdas capture r and d by reference, and each kid is decoded with the same Decoder.
// The returned status is therefore the first error anywhere in the tree, even one inside a nested
// kid.
Status decodeRec(const JSONValue& v, Rec& r, Decoder& d) {
  d.object(v, "Rec",
           {{"Name", [&](const JSONValue& x) { d.string(x, r.Name, "Rec.Name"); }},
            {"name", [&](const JSONValue& x) { d.string(x, r.name, "Rec.name"); }},
            {"n", [&](const JSONValue& x) { d.int64(x, r.n, "Rec.n"); }},
            {"tags", [&](const JSONValue& x) { d.stringMap(x, r.tags, "Rec.tags"); }},
            {"kids", [&](const JSONValue& x) {
               d.list(x, r.kids, "Rec.kids", [&](const JSONValue& k, Rec& kid) { decodeRec(k, kid, d); });
             }}});
  return d.status();
}

Rec decode(const std::string& text, Status* err) {
  Rec r;
  // A fresh Decoder for each call, so no error carries over from an earlier case.
  Decoder d;
  Result<JSONValue> v = parseJSON(text);
  EXPECT_TRUE(v.ok()) << text;
  *err = decodeRec(*v, r, d);
  return r;
}

TEST(Decoder, MatchesNamesIgnoringCaseExactFirst) {
  Status err;
  // "NAME" has no exact match and goes to Name, the first field it matches ignoring case. The
  // later exact "name" and "Name" then set a and b, overriding that. "N" fills n, "other" is
  // ignored, and the null tag value becomes "".
  Rec r = decode(R"({"NAME":"x","name":"a","Name":"b","N":7,"other":[1],"TAGS":{"k":"v","z":null}})", &err);
  EXPECT_EQ(err, std::nullopt);
  EXPECT_EQ(r.name, "a");
  EXPECT_EQ(r.Name, "b");
  EXPECT_EQ(r.n, 7);
  EXPECT_THAT(r.tags, ::testing::ElementsAre(::testing::Pair("k", "v"), ::testing::Pair("z", "")));

  // A name without an exact match goes to the first field it matches
  // ignoring case; a repeated member overrides.
  r = decode(R"({"nAmE":"first","n":1,"n":2,"name":null})", &err);
  // "nAmE" went to Name, the first listed field; the null "name" left name empty; the second "n"
  // overrode the first.
  EXPECT_EQ(r.Name, "first");
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.n, 2);

  // The Kelvin sign and the long s fold to k and s as well.
  r = decode("{\"\\u212Aids\":[{\"n\":3}],\"TAG\xC5\xBF\":{\"a\":\"b\"},\"n\xC3\xA9\":5}", &err);
  EXPECT_EQ(err, std::nullopt);
  ASSERT_EQ(r.kids.size(), 1u);
  EXPECT_EQ(r.kids[0].n, 3);
  EXPECT_EQ(r.tags.size(), 1u);
  // The third member's name is n followed by another letter, so it matches no field and n keeps
  // its default of -1.
  EXPECT_EQ(r.n, -1);
}

TEST(Decoder, NullLeavesFieldsAndTypeErrorsComeAfterTheRest) {
  Status err;
  // A null n leaves the default -1 and is not an error.
  Rec r = decode(R"({"n":null,"name":"kept"})", &err);
  EXPECT_EQ(err, std::nullopt);
  EXPECT_EQ(r.n, -1);

  // In each case a wrongly typed member comes before "name". Since name still becomes "after",
  // decoding went on past the error. 1.0, 1e2 and 2^63 are all refused for an int64, and the
  // message quotes the literal as written.
  struct Case {
    std::string in, want;
  } cases[] = {
      {R"({"n":"5","name":"after"})", "json: cannot unmarshal string into Rec.n of type int64"},
      {R"({"n":1.0,"name":"after"})", "json: cannot unmarshal number 1.0 into Rec.n of type int64"},
      {R"({"n":1e2,"name":"after"})", "json: cannot unmarshal number 1e2 into Rec.n of type int64"},
      {R"({"n":9223372036854775808,"name":"after"})",
       "json: cannot unmarshal number 9223372036854775808 into Rec.n of type int64"},
      {R"({"kids":[{"name":5}],"name":"after"})", "json: cannot unmarshal number 5 into Rec.name of type string"},
      {R"({"tags":[],"name":"after"})", "json: cannot unmarshal array into Rec.tags of type map of strings"},
      {R"({"kids":{},"name":"after"})", "json: cannot unmarshal object into Rec.kids of type list"},
  };
  for (const auto& c : cases) {
    r = decode(c.in, &err);
    ASSERT_TRUE(err) << c.in;
    EXPECT_EQ(err->message, c.want);
    EXPECT_EQ(r.name, "after") << c.in;
  }
  // At the top level the message names the record type, "value of type Rec", not a field.
  r = decode(R"(["x"])", &err);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "json: cannot unmarshal array into value of type Rec");
  r = decode("null", &err);
  EXPECT_EQ(err, std::nullopt);
  // INT64_MIN is accepted, although its magnitude is one more than the largest positive value.
  r = decode(R"({"n":-9223372036854775808})", &err);
  EXPECT_EQ(r.n, INT64_MIN);
}

TEST(RawObject, DecodesObjectsOnly) {
  // In the map "a" sorts first, and "b" keeps its last value, "last", not the earlier object.
  auto obj = decodeRawObject(R"( {"b":{"y":1,"x":2},"a":[],"b":"last"} )");
  ASSERT_TRUE(obj.ok());
  ASSERT_TRUE(obj->has_value());
  ASSERT_EQ((*obj)->size(), 2u);
  EXPECT_EQ((*obj)->begin()->first, "a");
  EXPECT_EQ(writeJSON((*obj)->at("b")), R"("last")");

  // Member values are kept as written, only compacted: escapes and number
  // forms stay, invalid UTF-8 stays, and <, >, &, U+2028 and U+2029 are
  // escaped.
  obj = decodeRawObject("{ \"z\" : { \"x\" : \"\\u00e9\\/<\\ud800\xff\xE2\x80\xA8\" ,\n \"y\" : [ 1.50 , 1e999 ] } ,"
                        " \"\\u0061\" : \"a b\" }");
  ASSERT_TRUE(obj.ok()) << obj.error().message;
  JSONValue config;
  config.kind = JSONValue::Kind::Object;
  // Copying the map into an Object writes its members in map order, which is sorted by name.
  for (const auto& [name, value] : **obj) config.members.emplace_back(name, value);
  EXPECT_EQ(writeJSON(config),
            "{\"a\":\"a b\",\"z\":{\"x\":\"\\u00e9\\/\\u003c\\ud800\xff\\u2028\",\"y\":[1.50,1e999]}}");

  // null is a success that carries no object, whereas {} gives an empty one.
  obj = decodeRawObject(" null\n");
  ASSERT_TRUE(obj.ok());
  EXPECT_FALSE(obj->has_value());

  obj = decodeRawObject("{}");
  ASSERT_TRUE(obj.ok());
  EXPECT_TRUE(obj->has_value());

  // A valid value that is not an object fails, and so does any trailing value or empty input.
  obj = decodeRawObject("[1,2]");
  ASSERT_FALSE(obj.ok());
  EXPECT_EQ(obj.error().message, "json: cannot unmarshal array into an object");
  EXPECT_FALSE(decodeRawObject("{} []").ok());
  EXPECT_FALSE(decodeRawObject("").ok());
}

}  // namespace
}  // namespace vesk::client
