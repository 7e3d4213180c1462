#include "sdui/show.h"

#include <gtest/gtest.h>

#include "sdui/decode.h"

namespace vesk::sdui {
namespace {

std::string showJSON(const std::string& json) {
  Result<Value> v = decodeValue(json);
  if (!v.ok()) return "bad test input: " + v.error().message;
  return show(*v);
}

// Builds texts with std::string on the left of every +, which keeps
// GCC 12's -Wrestrict false alarm on "literal" + std::string&& away.
std::string str(const char* s) { return std::string(s); }

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Show, Values) {
  struct Case {
    std::string json, want;
  } cases[] = {
      {"null", "nothing"},
      {"true", "true"},
      {"false", "false"},
      {"1.50", "1.50"},
      {"1e400", "1e400"},
      {"-0", "-0"},
      {"2E+1", "2E+1"},
      {R"("a\"b\\c")", R"("a\"b\\c")"},
      {R"("\b\f\n\r\t\u0001\u001f\u007f")", R"("\b\f\n\r\t\u0001\u001f)" "\x7f\""},
      {R"("<a href=x>&</a>")", R"("\u003ca href=x\u003e\u0026\u003c/a\u003e")"},
      {R"("\u2028\u2029é")", "\"\\u2028\\u2029\xC3\xA9\""},
      {R"( {"b": 1, "a": [true, null, {}], "A": "x", "é": []} )",
       R"({"A":"x","a":[true,null,{}],"b":1,"é":[]})"},
      {"[ ]", "[]"},
      {R"({"a":null})", R"({"a":null})"},
      // 60 bytes stay whole; 61 are cut to 57 and "...".
      {str("\"") + std::string(58, 'x') + "\"", str("\"") + std::string(58, 'x') + "\""},
      {str("\"") + std::string(59, 'x') + "\"", str("\"") + std::string(56, 'x') + "..."},
      {str("\"") + std::string(5000, 'x') + "\"", str("\"") + std::string(56, 'x') + "..."},
      {std::string(100, '9'), std::string(57, '9') + "..."},
      // The cut counts bytes and may split a character.
      {str("\"a") + repeat("\xC3\xA9", 30) + "\"", str("\"a") + repeat("\xC3\xA9", 27) + "\xC3..."},
      // Escapes count with their full length.
      {str("\"") + repeat("<", 20) + "\"", str("\"") + repeat("\\u003c", 9) + "\\u..."},
      {str("[") + repeat("[", 5000) + repeat("]", 5000) + "]", std::string(57, '[') + "..."},
      {str("{\"k\":\"") + std::string(100, 'v') + "\"}", str("{\"k\":\"") + std::string(51, 'v') + "..."},
      {str("{\"") + std::string(100, 'k') + "\":1}", str("{\"") + std::string(55, 'k') + "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(showJSON(c.json), c.want) << c.json;
}

}  // namespace
}  // namespace vesk::sdui
