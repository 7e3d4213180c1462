/*
 * Implements quote and formatG. quote walks s one UTF-8 rune at a time with decodeRune and picks
 * per rune a backslash escape, the original bytes, or a hex escape. formatG takes std::to_chars'
 * shortest scientific form, splits it into sign, digit string and decimal exponent, then lays
 * those digits out in plain or exponent notation.
 */
#include "base/format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/utf8.h"

namespace vesk {

namespace {
const char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, unsigned long v, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}
}  // namespace

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    size_t w;
    char32_t r = decodeRune(s, i, &w);
    // kRuneError with width 1 marks a byte that is not valid UTF-8; it is escaped as that byte's
    // value, e.g. a lone 0xff gives \xff, and the walk moves on one byte.
    if (r == kRuneError && w == 1) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[i]), 2);
      i += 1;
      continue;
    }
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (isPrintable(r)) {
      // Printable runes keep their original bytes rather than being re-encoded.
      out.append(s.substr(i, w));
    } else {
      switch (r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (r < ' ' || r == 0x7F) {
            out += "\\x";
            appendHex(out, r, 2);
          } else if (r < 0x10000) {
            out += "\\u";
            appendHex(out, r, 4);
          } else {
            out += "\\U";
            appendHex(out, r, 8);
          }
      }
    }
    i += w;
  }
  out += '"';
  return out;
}

std::string formatG(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // Shortest round-trip digits, in the form d.ddde±x.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, res.ptr - buf);
  bool neg = false;
  if (!sci.empty() && sci[0] == '-') {
    neg = true;
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  // For 1234567, to_chars gives "1.234567e+06", so digits is "1234567" and exp is 6.
  int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
  // Trailing zeros are not significant (only "0" itself keeps one digit).
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out;
  if (neg) out += '-';
  // Exponent form for exp below -4 or from 6 up: 1234567 gives "1.234567e+06", 0.00001 (exp -5)
  // gives "1e-05"; the exponent is padded to two digits.
  if (exp < -4 || exp >= 6) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += exp < 0 ? '-' : '+';
    int a = std::abs(exp);
    if (a < 10) out += '0';
    out += std::to_string(a);
    return out;
  }
  // Plain layout by dp: 0.000123 has digits "123" and dp -3, giving "0." plus "000" plus "123";
  // 100000 has digits "1" and dp 6, giving "1" and five zeros; 10.5 has digits "105" and dp 2,
  // giving "10.5".
  int dp = exp + 1;  // digits before the decimal point
  if (dp <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-dp), '0');
    out += digits;
  } else if (static_cast<size_t>(dp) >= digits.size()) {
    out += digits;
    out.append(dp - digits.size(), '0');
  } else {
    out.append(digits, 0, dp);
    out += '.';
    out.append(digits, dp);
  }
  return out;
}

}  // namespace vesk
