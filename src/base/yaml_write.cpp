#include "base/yaml_write.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <regex>

#include "base/utf8.h"

namespace vesk {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whole numbers as a reader resolves them: an optional sign, then decimal,
// 0x hex, 0o or leading-0 octal, or 0b binary (underscores are dropped
// before). Only what fits 64 bits counts: unsigned without a sign, signed
// with one. Anything longer stays text unless it reads as a float.
bool resolvesToInt(std::string_view plain) {
  char sign = 0;
  if (!plain.empty() && (plain[0] == '+' || plain[0] == '-')) {
    sign = plain[0];
    plain.remove_prefix(1);
  }
  if (plain.empty()) return false;
  unsigned base = 10;
  if (plain[0] == '0') {
    char p = plain.size() >= 3 ? static_cast<char>(std::tolower(static_cast<unsigned char>(plain[1]))) : 0;
    if (p == 'x' || p == 'o' || p == 'b') {
      base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
      plain.remove_prefix(2);
    } else {
      base = 8;
      plain.remove_prefix(1);
    }
  }
  unsigned long long n = 0;
  bool overflow = false;
  for (char c : plain) {
    unsigned d;
    if (isDigit(c)) {
      d = static_cast<unsigned>(c - '0');
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      d = static_cast<unsigned>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    } else {
      return false;
    }
    if (d >= base) return false;
    if (n > (~0ULL - d) / base) overflow = true;
    n = n * base + d;
  }
  if (overflow) return false;
  if (sign == '-') return n <= (1ULL << 63);
  if (sign == '+') return n < (1ULL << 63);
  return true;
}

// A float that overflows is not a float to the reader.
bool finiteFloat(const std::string& s) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && !std::isinf(v);
}

bool resolvesToFloat(const std::string& plain) {
  static const std::regex yamlFloat(R"(^[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?$)");
  return std::regex_match(plain, yamlFloat) && finiteFloat(plain);
}

// Timestamps as a reader parses them: YYYY-M-D, optionally followed by
// "T" or "t", a time and a zone (Z or +hh:mm), or by one or more blanks and
// a time without zone. A fraction of a second follows "." or ",".
bool resolvesToTimestamp(std::string_view s) {
  size_t i = 0;
  auto number = [&](size_t maxDigits, int* v) {
    size_t start = i;
    *v = 0;
    while (i < s.size() && i - start < maxDigits && isDigit(s[i])) *v = *v * 10 + (s[i++] - '0');
    return i > start;
  };
  auto literal = [&](char c) {
    if (i >= s.size() || s[i] != c) return false;
    ++i;
    return true;
  };
  int year, month, day;
  if (!number(4, &year) || i != 4 || !literal('-') || !number(2, &month) || !literal('-') || !number(2, &day)) {
    return false;
  }
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day < 1 || day > days[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  if (i == s.size()) return true;

  bool zoned = s[i] == 'T' || s[i] == 't';
  if (zoned) {
    ++i;
  } else if (s[i] == ' ') {
    while (i < s.size() && s[i] == ' ') ++i;
  } else {
    return false;
  }
  int h, m, sec;
  if (!number(2, &h) || !literal(':') || !number(2, &m) || !literal(':') || !number(2, &sec)) return false;
  if (h > 23 || m > 59 || sec > 59) return false;
  if (i + 1 < s.size() && (s[i] == '.' || s[i] == ',') && isDigit(s[i + 1])) {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i;
  }
  if (!zoned) return i == s.size();
  if (literal('Z')) return i == s.size();
  if (s.size() - i != 6 || (s[i] != '+' && s[i] != '-') || s[i + 3] != ':') return false;
  for (size_t k : {i + 1, i + 2, i + 4, i + 5})
    if (!isDigit(s[k])) return false;
  int zh = (s[i + 1] - '0') * 10 + (s[i + 2] - '0');
  int zm = (s[i + 4] - '0') * 10 + (s[i + 5] - '0');
  return zh <= 24 && zm <= 60;
}

bool isBase60(const std::string& s) {
  static const std::regex base60(R"(^[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+(?:\.[0-9_]*)?$)");
  return std::regex_match(s, base60);
}

// Printable for YAML: tab and NEL are not, line feed is handled as a break.
bool yamlPrintable(char32_t r) {
  return r == 0x0A || (r >= 0x20 && r <= 0x7E) || (r >= 0xA0 && r <= 0xD7FF) ||
         (r >= 0xE000 && r <= 0xFFFD && r != 0xFEFF) || (r >= 0x10000 && r <= 0x10FFFF);
}

bool isBreak(char32_t r) { return r == '\r' || r == '\n' || r == 0x85 || r == 0x2028 || r == 0x2029; }

struct Analysis {
  bool plainAllowed = true;
  bool singleAllowed = true;
  bool blockAllowed = true;
};

Analysis analyze(std::string_view s) {
  Analysis a;
  bool blockIndicators = false, leadingSpace = false, leadingBreak = false, trailingSpace = false,
       trailingBreak = false, breakSpace = false, spaceBreak = false, special = false, lineBreaks = false,
       tabs = false;
  if (s.size() >= 3 && (s.substr(0, 3) == "---" || s.substr(0, 3) == "...")) blockIndicators = true;
  bool precededBySpace = true, prevSpace = false, prevBreak = false;
  for (size_t i = 0; i < s.size();) {
    size_t w;
    char32_t r = decodeRune(s, i, &w);
    bool first = i == 0, last = i + w == s.size();
    size_t nextWidth;
    char32_t next = last ? 0 : decodeRune(s, i + w, &nextWidth);
    bool followedBySpace = last || next == ' ' || next == '\t' || isBreak(next);
    if (first) {
      if (std::string_view("#,[]{}&*!|>'\"%@`").find(static_cast<char>(r)) != std::string_view::npos && r < 0x80) {
        blockIndicators = true;
      }
      if ((r == '?' || r == ':') && followedBySpace) blockIndicators = true;
      if (r == '-' && followedBySpace) blockIndicators = true;
    } else {
      if (r == ':' && followedBySpace) blockIndicators = true;
      if (r == '#' && precededBySpace) blockIndicators = true;
    }
    if (r == '\t') {
      tabs = true;  // rules out plain and single quotes, not a literal block
    } else if (!yamlPrintable(r) || r == kRuneError) {
      special = true;
    }
    if (isBreak(r)) lineBreaks = true;
    if (r == ' ') {
      if (first) leadingSpace = true;
      if (last) trailingSpace = true;
      if (prevBreak) breakSpace = true;
      prevSpace = true;
      prevBreak = false;
    } else if (isBreak(r)) {
      if (first) leadingBreak = true;
      if (last) trailingBreak = true;
      if (prevSpace) spaceBreak = true;
      prevBreak = true;
      prevSpace = false;
    } else {
      prevSpace = prevBreak = false;
    }
    precededBySpace = r == ' ' || r == '\t' || isBreak(r);
    i += w;
  }
  if (leadingSpace || leadingBreak || trailingSpace || trailingBreak) a.plainAllowed = false;
  if (trailingSpace) a.blockAllowed = false;
  if (breakSpace) a.plainAllowed = a.singleAllowed = false;
  if (spaceBreak || tabs || special) a.plainAllowed = a.singleAllowed = false;
  if (spaceBreak || special) a.blockAllowed = false;
  if (lineBreaks || blockIndicators) a.plainAllowed = false;
  return a;
}

std::string doubleQuoted(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    size_t w;
    char32_t r = decodeRune(s, i, &w);
    bool escape = !yamlPrintable(r) || r == 0xFEFF || isBreak(r) || r == '"' || r == '\\';
    if (!escape) {
      out.append(s.substr(i, w));
      i += w;
      continue;
    }
    out += '\\';
    switch (r) {
      case 0: out += '0'; break;
      case '\a': out += 'a'; break;
      case '\b': out += 'b'; break;
      case '\t': out += 't'; break;
      case '\n': out += 'n'; break;
      case '\v': out += 'v'; break;
      case '\f': out += 'f'; break;
      case '\r': out += 'r'; break;
      case 0x1B: out += 'e'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 0x85: out += 'N'; break;
      case 0xA0: out += '_'; break;
      case 0x2028: out += 'L'; break;
      case 0x2029: out += 'P'; break;
      default: {
        int digits = r <= 0xFF ? 2 : r <= 0xFFFF ? 4 : 8;
        out += digits == 2 ? 'x' : digits == 4 ? 'u' : 'U';
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(r >> shift) & 0xF];
      }
    }
    i += w;
  }
  out += '"';
  return out;
}

std::string literalBlock(std::string_view s, int indent, int step) {
  std::string out = "|";
  if (!s.empty() && (s[0] == ' ' || s[0] == '\n')) out += std::to_string(step);
  if (s.empty() || s.back() != '\n') {
    out += '-';
  } else if (s.size() == 1 || s[s.size() - 2] == '\n') {
    out += '+';
  }
  std::string pad(static_cast<size_t>(indent + step), ' ');
  bool atLineStart = true;
  out += '\n';
  for (char c : s) {
    if (c == '\n') {
      out += '\n';
      atLineStart = true;
      continue;
    }
    if (atLineStart) out += pad;
    atLineStart = false;
    out += c;
  }
  if (!atLineStart) out += '\n';
  out.pop_back();  // the caller ends the line
  return out;
}

std::string base64(std::string_view s) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < s.size(); i += 3) {
    unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8 | (unsigned char)s[i + 2];
    for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(v >> k) & 63];
  }
  if (i + 1 == s.size()) {
    unsigned v = (unsigned char)s[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == s.size()) {
    unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace

bool yamlResolvesToNonString(std::string_view sv) {
  std::string s(sv);
  static const char* const kWords[] = {
      "", "~", "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE",
      ".nan", ".NaN", ".NAN", ".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF",
      "<<", "y", "Y", "yes", "Yes", "YES", "on", "On", "ON", "n", "N", "no", "No", "NO", "off", "Off", "OFF"};
  for (const char* w : kWords) {
    if (s == w) return true;
  }
  char c = s[0];
  if (c == '.') {
    // A float such as .5; the reader accepts what a float parser accepts.
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && !std::isinf(v) && s.find_first_of("xXpP") == std::string::npos;
  }
  if (!(isDigit(c) || c == '+' || c == '-')) return false;
  if (resolvesToTimestamp(s)) return true;
  std::string plain;
  for (char ch : s) {
    if (ch != '_') plain += ch;
  }
  if (resolvesToInt(plain) || resolvesToFloat(plain)) return true;
  return isBase60(s);
}

std::string yamlScalar(std::string_view s, int indent, int indentStep) {
  if (!isValidUTF8(s)) {
    // Base64 of 70 characters or more goes on lines of 70, in a block.
    std::string b = base64(s);
    if (b.size() < 70) return "!!binary " + b;
    std::string lines;
    for (size_t i = 0; i < b.size(); i += 70) lines += b.substr(i, 70) + "\n";
    return "!!binary " + literalBlock(lines, indent, indentStep);
  }
  Analysis a = analyze(s);
  if (s.find('\n') != std::string_view::npos) {
    if (a.blockAllowed) return literalBlock(s, indent, indentStep);
    return doubleQuoted(s);
  }
  if (!yamlResolvesToNonString(s) && a.plainAllowed) return std::string(s);
  if (!yamlResolvesToNonString(s) && a.singleAllowed) {
    std::string out = "'";
    for (char ch : s) {
      if (ch == '\'') out += '\'';
      out += ch;
    }
    return out + "'";
  }
  return doubleQuoted(s);
}

}  // namespace vesk
