#include "base/yaml_write.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(YAMLScalar, Styles) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"myapp", "myapp"},
      {"http://localhost:8080", "http://localhost:8080"},
      {"ota/ios", "ota/ios"},
      {"", R"("")"},
      // words that read back as null or booleans, old spellings included
      {"~", R"("~")"}, {"null", R"("null")"}, {"NULL", R"("NULL")"},
      {"true", R"("true")"}, {"False", R"("False")"}, {"yes", R"("yes")"}, {"Y", R"("Y")"},
      {"on", R"("on")"}, {"OFF", R"("OFF")"}, {"nope", "nope"},
      // numbers in every form a reader resolves
      {"123", R"("123")"}, {"-7", R"("-7")"}, {"0x1F", R"("0x1F")"}, {"0o17", R"("0o17")"},
      {"0b101", R"("0b101")"}, {"017", R"("017")"}, {"1_000", R"("1_000")"}, {"1.5", R"("1.5")"},
      {"1e3", R"("1e3")"}, {".5", R"(".5")"}, {"+.inf", R"("+.inf")"}, {".NaN", R"(".NaN")"},
      {"1.2.3", "1.2.3"}, {"0x", "0x"}, {"12abc", "12abc"},
      // timestamps and base-60 numbers
      {"2026-11-08", R"("2026-11-08")"}, {"2026-1-2T10:00:00Z", R"("2026-1-2T10:00:00Z")"},
      {"2001-12-14 21:59:43.10", R"("2001-12-14 21:59:43.10")"}, {"2026-02-30", "2026-02-30"},
      {"1:20", R"("1:20")"}, {"190:20:30.15", R"("190:20:30.15")"},
      {"<<", R"("<<")"},
      // syntax that plain style can't hold
      {"- x", "'- x'"}, {"a: b", "'a: b'"}, {"a #b", "'a #b'"}, {"#x", "'#x'"}, {"*x", "'*x'"},
      {" lead", "' lead'"}, {"trail ", "'trail '"}, {"it's", "it's"}, {"'q", "'''q'"},
      {"a:b", "a:b"}, {"a#b", "a#b"}, {"---", "'---'"}, {"@x", "'@x'"}, {"%x", "'%x'"},
      // characters single quotes can't hold
      {"tab\there", R"("tab\there")"}, {"bell\a", R"("bell\a")"}, {"é", "é"},
      {"a\u0085b", R"("a\Nb")"},
      // what a reader can't take as a number stays text: floats and whole
      // numbers beyond 64 bits that no number form holds
      {"1e999", "1e999"}, {".5e999", ".5e999"}, {"1e-999", R"("1e-999")"},
      {"0xFFFFFFFFFFFFFFFF", R"("0xFFFFFFFFFFFFFFFF")"}, {"0x10000000000000000", "0x10000000000000000"},
      {"-0x8000000000000000", R"("-0x8000000000000000")"}, {"-0x8000000000000001", "-0x8000000000000001"},
      {"+0x8000000000000000", "+0x8000000000000000"}, {"0b" + std::string(65, '1'), "0b" + std::string(65, '1')},
      {"18446744073709551616", R"("18446744073709551616")"},
      // time stamps as a reader parses them
      {"2001-12-14 21:59:43,10", R"("2001-12-14 21:59:43,10")"},
      {"2001-12-14   21:59:43", R"("2001-12-14   21:59:43")"},
      {"2001-12-14T21:59:43+24:00", R"("2001-12-14T21:59:43+24:00")"},
      {"2001-12-14T21:59:43+25:00", "2001-12-14T21:59:43+25:00"},
      {"2001-12-14T21:59:43-05:61", "2001-12-14T21:59:43-05:61"},
      {"2001-12-14T24:00:00Z", "2001-12-14T24:00:00Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(yamlScalar(c.in, 0), c.want) << c.in;
}

TEST(YAMLScalar, LineBreaks) {
  EXPECT_EQ(yamlScalar("a\nb", 0), "|-\n    a\n    b");
  EXPECT_EQ(yamlScalar("a\nb\n", 8), "|\n            a\n            b");
  EXPECT_EQ(yamlScalar("a\n\nb", 0), "|-\n    a\n\n    b");
  EXPECT_EQ(yamlScalar("a \nb", 0), R"("a \nb")");
  EXPECT_EQ(yamlScalar("\xff", 0), "!!binary /w==");
  EXPECT_EQ(yamlScalar("a\tb\nc", 0), "|-\n    a\tb\n    c");
  // Long binary values are broken into lines of 70 base64 characters.
  std::string bin(60, '\xff');
  std::string b64 = "!!binary |\n    " + std::string(70, '/') + "\n    " + std::string(10, '/');
  EXPECT_EQ(yamlScalar(bin, 0), b64);
}

}  // namespace
}  // namespace vesk
