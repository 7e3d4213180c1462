/*
 * Table tests pinning the exact output of quote and formatG. The quote cases cover empty input,
 * every short escape, invalid and truncated UTF-8, and non-printable code points in each escape
 * width; the formatG cases cover signed zero, both switch points between plain and exponent form,
 * and the limits of a double.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace {

TEST(Quote, Escapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"Publish", R"("Publish")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"\xff", R"("\xff")"},
      {"ok\xc3", R"("ok\xc3")"},
      {"é日本", "\"é日本\""},
      {"\xc2\xa0", R"("\u00a0")"},          // no-break space is not printable
      {"\xe2\x80\xa8", R"("\u2028")"},      // line separator
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // a format character
      {"😀", "\"😀\""},
  };
  // The streamed input labels a failing case, since the expected text alone may hide which bytes
  // went in.
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.want) << c.in;
}

TEST(FormatG, ShortestForms) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {10, "10"},
      {48, "48"},
      {0.1, "0.1"},
      {10.5, "10.5"},
      {100000, "100000"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {0.000123, "0.000123"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {0.30000000000000004, "0.30000000000000004"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
  };
  // Here the expected text labels a failing case, being easier to read than a printed double.
  for (const auto& c : cases) EXPECT_EQ(formatG(c.in), c.want) << c.want;
}

}  // namespace
}  // namespace vesk
