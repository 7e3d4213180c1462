/*
 * Checks JSONReader by writing each token stream out as one string and comparing the whole of it,
 * so one expectation covers token kind, text, span and nesting depth together. A second test reads
 * input one level past kJSONMaxNesting and checks that the fault persists. Depth is read after
 * each token, so a BeginObject shows 1 and its EndObject shows the level outside it.
 */
#include "base/json_read.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using Token = JSONReader::Token;

// Each token as a short word, with its text where it has one and the span
// of the input it covers, then the fault or "end".
std::string tokens(std::string_view text) {
  // Indexed by the Token value, so its order must match the first ten members of the enum; End and
  // Fault return before any lookup.
  static const char* kWords[] = {"{", "}", "[", "]", "name", "string", "number", "true", "false", "null"};
  JSONReader r(text);
  std::string out;
  for (;;) {
    Token t = r.next();
    if (t == Token::Fault) return out + r.fault();
    if (t == Token::End) return out + (r.atEnd() ? "end" : r.fault());
    out += kWords[static_cast<int>(t)];
    if (t == Token::Name || t == Token::String) out.append("=").append(r.text());
    if (t == Token::Number) out.append("=").append(r.raw());
    out.append("@").append(std::to_string(r.begin())).append("-").append(std::to_string(r.end()));
    out.append("/").append(std::to_string(r.depth())).append(" ");
  }
}

// Name spans cover only the quoted name: in the third case "a" spans 2-5 even though its colon at
// offset 6 has already been read.
TEST(JSONReader, TokensWithSpansAndDepth) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {" 1.50e+3 ", "number=1.50e+3@1-8/0 end"},
      {"null\n", "null@0-4/0 end"},
      {R"({ "a" : [true, false, {}], "b":"x\ty" })",
       "{@0-1/1 name=a@2-5/1 [@8-9/2 true@9-13/2 false@15-20/2 {@22-23/3 }@23-24/2 ]@24-25/1 "
       "name=b@27-30/1 string=x\ty@31-37/1 }@38-39/0 end"},
      {"[[]]", "[@0-1/1 [@1-2/2 ]@2-3/1 ]@3-4/0 end"},
      {"{} {}", "{@0-1/1 }@1-2/0 invalid character '{' at offset 3 after the top-level value"},
      {"[1,]", "[@0-1/1 number=1@1-2/1 invalid character ']' at offset 3 where a value should start"},
      {"[1", "[@0-1/1 number=1@1-2/1 unexpected end of input"},
      {"\"a\x1f\"", "invalid byte 0x1f at offset 2 in a string"},
      {"\"\\u12", "unexpected end of input"},
      {"-01", "number=-0@0-2/0 invalid character '1' at offset 2 after the top-level value"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.want) << c.text;
}

TEST(JSONReader, StopsAtTheNestingLimitAndAfterAFault) {
  std::string deep(kJSONMaxNesting + 1, '[');
  JSONReader r(deep);
  for (int i = 0; i < kJSONMaxNesting; ++i) ASSERT_EQ(r.next(), Token::BeginArray);
  EXPECT_EQ(r.next(), Token::Fault);
  EXPECT_EQ(r.fault(), "nested deeper than 10000 levels at offset 10000");
  EXPECT_EQ(r.next(), Token::Fault);
  EXPECT_FALSE(r.atEnd());
}

}  // namespace
}  // namespace vesk
