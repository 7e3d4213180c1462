/*
 * Appends a quoted JSON string for arbitrary bytes. Runs that need no change are copied with one
 * append each, and a run is broken only where a byte or rune must be replaced or escaped.
 */
#include "base/json_write.h"

#include "base/utf8.h"

namespace vesk {

void appendJSONString(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  size_t start = 0;  // start of the run of bytes copied unchanged
  auto flush = [&](size_t i) { out.append(s.data() + start, i - start); };
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t w;
      char32_t r = decodeRune(s, i, &w);
      // Only a result of width 1 that is the error rune becomes the three bytes of U+FFFD; start
      // then skips just that byte, and decoding resumes at the next one.
      if (r == kRuneError && w == 1) {
        flush(i);
        out += "\xEF\xBF\xBD";
        start = i + 1;
      } else if (r == 0x2028 || r == 0x2029) {
        flush(i);
        out += r == 0x2028 ? "\\u2028" : "\\u2029";
        start = i + w;
      }
      i += w;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
      ++i;
      continue;
    }
    flush(i);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    ++i;
    start = i;
  }
  flush(s.size());
  out += '"';
}

}  // namespace vesk
