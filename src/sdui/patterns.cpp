/*
 * Matches, by hand, the fixed text shapes the definition checks use: two id alphabets with a
 * length range, a timestamp with a Z or numeric offset, and a left-to-right scan for brace
 * placeholders. Only ASCII 0-9, a-z and A-Z count as digits or letters.
 */
#include "sdui/patterns.h"

namespace vesk::sdui {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isLetter(char c) { return isLower(c) || (c >= 'A' && c <= 'Z'); }

template <typename Pred>
bool allOf(std::string_view s, size_t min, size_t max, Pred ok) {
  if (s.size() < min || s.size() > max) return false;
  for (char c : s)
    if (!ok(c)) return false;
  return true;
}

}  // namespace

bool isEntityID(std::string_view s) {
  return allOf(s, 1, 64, [](char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '-'; });
}

bool isDefinitionID(std::string_view s) {
  return allOf(s, 1, 64, [](char c) { return isLower(c) || isDigit(c) || c == '-'; });
}

bool isTimeText(std::string_view s) {
  // D marks a digit; every other byte of the shape stands for itself.
  static constexpr std::string_view kShape = "DDDD-DD-DDTDD:DD:DD";
  static constexpr std::string_view kOffset = "+DD:DD";
  auto fits = [](std::string_view text, std::string_view shape) {
    for (size_t i = 0; i < shape.size(); ++i) {
      if (shape[i] == 'D' ? !isDigit(text[i]) : text[i] != shape[i]) return false;
    }
    return true;
  };
  // Checking the size first keeps fits from reading past the end; whatever follows the 19 fixed
  // bytes is the zone.
  if (s.size() < kShape.size() || !fits(s, kShape)) return false;
  std::string_view zone = s.substr(kShape.size());
  if (zone == "Z") return true;
  // An offset is exactly six bytes and its sign may be + or -, so the sign is tested here and the
  // other five bytes are matched against DD:DD.
  if (zone.size() != kOffset.size() || (zone[0] != '+' && zone[0] != '-')) return false;
  return fits(zone.substr(1), kOffset.substr(1));
}

std::vector<std::string_view> findPlaceholders(std::string_view s) {
  std::vector<std::string_view> found;
  size_t i = 0;
  // A match needs at least three bytes, as in {a}, so no start within the last two bytes can
  // succeed.
  while (i + 2 < s.size()) {
    if (s[i] == '{' && (isLetter(s[i + 1]) || s[i + 1] == '_')) {
      size_t j = i + 2;
      while (j < s.size() && (isLetter(s[j]) || isDigit(s[j]) || s[j] == '_')) ++j;
      if (j < s.size() && s[j] == '}') {
        found.push_back(s.substr(i, j + 1 - i));
        i = j + 1;
        continue;
      }
      // Nothing in [i+1, j) is a brace, so the next match starts at j or later.
      i = j;
      continue;
    }
    ++i;
  }
  return found;
}

}  // namespace vesk::sdui
