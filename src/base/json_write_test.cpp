/*
 * Table test of jsonString covering JSON's own escapes, the extra escapes for <, > and & and the
 * two line separators, replacement of stray bytes, and DEL and é passed through unchanged.
 */
#include "base/json_write.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(JSONString, Escapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"<a>&", R"("\u003ca\u003e\u0026")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"a\xff" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xc3", "\"\xEF\xBF\xBD\""},
      {"é\x7f", "\"é\x7f\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonString(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace vesk
