#pragma once
// Parsing RFC 3339 date-times such as 2026-11-08T00:00:00+05:30 into
// instants that compare as absolute times.

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk {

struct Instant {
  int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
  int32_t nanos = 0;    // 0 to 999999999

  auto operator<=>(const Instant&) const = default;
};

// parseRFC3339 accepts full-date "T" time with an optional fraction of a
// second and either "Z" or a numeric offset ("T" and "Z" in either case).
// The day must exist (leap years counted), the hour be 00-23, minute and
// second 00-59 (no leap second), the offset's hour 00-23 and minute 00-59.
std::optional<Instant> parseRFC3339(std::string_view s);

}  // namespace vesk
