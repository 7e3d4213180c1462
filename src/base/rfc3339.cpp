/*
 * Parses an RFC 3339 date-time in one left-to-right pass of fixed-width reads, checks the field
 * ranges, then turns the date into days since the epoch and adds the time, offset and fraction.
 * The helpers advance the shared cursor only on success, so parseRFC3339 chains them with || and
 * stops at the first mismatch.
 */
#include "base/rfc3339.h"

namespace vesk {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads n digits at s[*i] into *v.
bool digits(std::string_view s, size_t* i, int n, int* v) {
  // Checks there is room for all n digits before reading; on failure *i is left where it was.
  if (*i + static_cast<size_t>(n) > s.size()) return false;
  *v = 0;
  for (int k = 0; k < n; ++k) {
    char c = s[*i + static_cast<size_t>(k)];
    if (!isDigit(c)) return false;
    *v = *v * 10 + (c - '0');
  }
  *i += static_cast<size_t>(n);
  return true;
}

bool expect(std::string_view s, size_t* i, char c) {
  if (*i >= s.size() || s[*i] != c) return false;
  ++*i;
  return true;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int month, int year) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March so that the leap day falls last; an era is a 400-year cycle of
  // 146097 days, and the final subtraction makes 1970-01-01 day zero. For 1970-01-01: y=1969, era
  // 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 = 0.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<Instant> parseRFC3339(std::string_view s) {
  size_t i = 0;
  int year, month, day, hour, minute, second;
  if (!digits(s, &i, 4, &year) || !expect(s, &i, '-') || !digits(s, &i, 2, &month) ||
      !expect(s, &i, '-') || !digits(s, &i, 2, &day))
    return std::nullopt;
  if (i >= s.size() || (s[i] != 'T' && s[i] != 't')) return std::nullopt;
  ++i;
  if (!digits(s, &i, 2, &hour) || !expect(s, &i, ':') || !digits(s, &i, 2, &minute) ||
      !expect(s, &i, ':') || !digits(s, &i, 2, &second))
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > daysIn(month, year) || hour > 23 ||
      minute > 59 || second > 59)
    return std::nullopt;

  int32_t nanos = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t start = i;
    // scale starts at tenths of a second expressed in nanoseconds, so ".25" gives 2*100000000 +
    // 5*10000000 = 250000000. After nine digits scale is 0, so any further digits are accepted but
    // add nothing.
    int32_t scale = 100000000;
    while (i < s.size() && isDigit(s[i])) {
      nanos += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == start) return std::nullopt;
  }

  int offset = 0;  // seconds east of UTC
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int sign = s[i] == '-' ? -1 : 1;
    ++i;
    int oh, om;
    if (!digits(s, &i, 2, &oh) || !expect(s, &i, ':') || !digits(s, &i, 2, &om) || oh > 23 ||
        om > 59)
      return std::nullopt;
    offset = sign * (oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;

  Instant t;
  // The offset is subtracted: 00:00+05:30 is 19800 seconds before 00:00Z.
  t.seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
  t.nanos = nanos;
  return t;
}

}  // namespace vesk
