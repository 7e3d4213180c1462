/*
 * Unicode white-space test, and trimming by decoded rune.
 */
#include "base/trim.h"

#include "base/utf8.h"

namespace vesk {

bool isSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
  }
  return r >= 0x2000 && r <= 0x200A;
}

std::string trimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t w;
    if (!isSpace(decodeRune(s, begin, &w))) break;
    begin += w;
  }
  // Scanning forward and recording where each non-space rune ends lets trailing spaces drop
  // without decoding backwards, while inner spaces stay. Input made only of spaces leaves begin
  // and end both at size, so the result is empty.
  size_t end = begin;  // end of the last rune that is not a space
  for (size_t i = begin; i < s.size();) {
    size_t w;
    char32_t r = decodeRune(s, i, &w);
    i += w;
    if (!isSpace(r)) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

}  // namespace vesk
