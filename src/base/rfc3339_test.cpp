/*
 * Checks parseRFC3339 against known epoch seconds, including a date before 1970, the years 0000
 * and 9999, a leap day and both offset signs. It also checks inputs that each break one rule, and
 * the ordering of instants across offsets and fractions.
 */
#include "base/rfc3339.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(RFC3339, Instants) {
  struct {
    const char* text;
    int64_t seconds;
    int32_t nanos;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0, 0},
      {"1970-01-01t00:00:01z", 1, 0},
      {"1969-12-31T23:59:59Z", -1, 0},
      {"2026-11-08T00:00:00Z", 1794096000, 0},
      {"2026-11-08T00:00:00+05:30", 1794096000 - 19800, 0},
      {"2026-11-08T00:00:00-01:00", 1794096000 + 3600, 0},
      {"2000-02-29T12:00:00.25Z", 951825600, 250000000},
      {"0000-01-01T00:00:00Z", -62167219200, 0},
      {"9999-12-31T23:59:59Z", 253402300799, 0},
  };
  for (const auto& c : cases) {
    std::optional<Instant> t = parseRFC3339(c.text);
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(t->seconds, c.seconds) << c.text;
    EXPECT_EQ(t->nanos, c.nanos) << c.text;
  }
}

// Among the rejected inputs: 1900 is not a leap year; others lack an offset or a fraction digit,
// have text after Z, use a space instead of T, have a one-digit month, or give an offset without
// its colon.
TEST(RFC3339, Rejects) {
  for (const char* bad : {"", "2026-11-08", "2026-11-08T00:00:00", "2026-02-29T00:00:00Z",
                          "1900-02-29T00:00:00Z", "2026-04-31T00:00:00Z", "2026-00-10T00:00:00Z",
                          "2026-13-10T00:00:00Z", "2026-01-00T00:00:00Z", "2026-01-01T24:00:00Z",
                          "2026-01-01T00:60:00Z", "2026-01-01T00:00:60Z", "2026-01-01T00:00:00+24:00",
                          "2026-01-01T00:00:00+00:60", "2026-01-01T00:00:00.Z", "2026-01-01T00:00:00Zx",
                          "2026-01-01 00:00:00Z", "2026-1-01T00:00:00Z", "2026-01-01T00:00:00+0100"})
    EXPECT_FALSE(parseRFC3339(bad).has_value()) << bad;
}

TEST(RFC3339, ComparesAsInstants) {
  // 10:00+05:30 less 5h30m is 04:30Z, so the two instants are equal.
  EXPECT_EQ(parseRFC3339("2026-11-08T10:00:00+05:30"), parseRFC3339("2026-11-08T04:30:00Z"));
  EXPECT_LT(parseRFC3339("2026-11-08T04:29:59Z"), parseRFC3339("2026-11-08T10:00:00+05:30"));
  EXPECT_LT(parseRFC3339("2026-11-08T00:00:00.1Z"), parseRFC3339("2026-11-08T00:00:00.2Z"));
}

}  // namespace
}  // namespace vesk
