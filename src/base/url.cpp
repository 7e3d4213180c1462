/*
 * Parses URL text into its parts in a fixed order. Control characters are rejected, the fragment
 * is cut at the first '#', a scheme is taken if one ends at ':', the query is cut at the first
 * '?', and the rest becomes either an opaque part or an optional authority followed by a path.
 * Each part is checked for well-formed %-escapes but kept in its escaped form; hosts also get
 * character, IPv6-literal and port checks. hostname and port split the stored host again, and
 * escapePathSegment percent-encodes text for a single segment.
 */
#include "base/url.h"

#include <cctype>

#include "base/format.h"

namespace vesk {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that isHex accepts.
int unhex(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

Error parseError(std::string_view text, const std::string& why) {
  return makeError("parse " + quote(text) + ": " + why);
}

// A port part is empty or ":" followed by digits only (possibly none).
bool validOptionalPort(std::string_view p) {
  // ":" alone passes, so "host:" has an empty port.
  if (p.empty()) return true;
  if (p[0] != ':') return false;
  for (char c : p.substr(1))
    if (!isDigit(c)) return false;
  return true;
}

enum class Part { Path, Fragment, User, Host, Zone };

// Characters a host may hold unescaped besides letters, digits and bytes
// from 0x80 up: the sub-delimiters, ":" for the port, "[" "]" for IPv6
// literals, and the marks - . _ ~.
bool hostChar(char c) {
  if (isAlpha(c) || isDigit(c) || static_cast<unsigned char>(c) >= 0x80) return true;
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+':
    case ',': case ';': case '=': case ':': case '[': case ']': case '<': case '>':
    case '"': case '-': case '_': case '.': case '~':
      return true;
  }
  return false;
}

// checkEscapes verifies the %-escapes of one part and, in a host, its
// characters. In a host, escapes may only stand for non-ASCII bytes, "%25"
// aside.
std::optional<std::string> checkEscapes(std::string_view s, Part part) {
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '%') {
      // Two hex digits must follow '%'; the message quotes up to three characters starting at the
      // '%'.
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2]))
        return "invalid URL escape " + quote(s.substr(i, 3));
      // A first hex digit below 8 means a byte below 0x80, so "%41" is refused in a host while
      // "%c3" and the zone marker "%25" pass.
      if (part == Part::Host && unhex(s[i + 1]) < 8 && s.substr(i, 3) != "%25")
        return "invalid URL escape " + quote(s.substr(i, 3));
      i += 3;
      continue;
    }
    // Only hosts and zones are held to hostChar; paths, fragments and userinfo get only the escape
    // checks here.
    if ((part == Part::Host || part == Part::Zone) && !hostChar(c))
      return "invalid character " + quote(s.substr(i, 1)) + " in host name";
    ++i;
  }
  return std::nullopt;
}

bool validIPv4(std::string_view s) {
  int parts = 0;
  size_t i = 0;
  while (true) {
    size_t start = i;
    int v = 0;
    while (i < s.size() && isDigit(s[i])) {
      v = v * 10 + (s[i] - '0');
      // Caps each part at 255 and three digits; the length test fires when a fourth digit is about
      // to be taken.
      if (v > 255 || i - start >= 3) return false;
      ++i;
    }
    size_t n = i - start;
    if (n == 0 || (n > 1 && s[start] == '0')) return false;
    ++parts;
    if (i == s.size()) break;
    if (s[i] != '.' || parts == 4) return false;
    ++i;
  }
  return parts == 4;
}

bool validIPv6(std::string_view s) {
  int groups = 0;
  bool ellipsis = false;
  size_t i = 0;
  if (s.substr(0, 2) == "::") {
    ellipsis = true;
    i = 2;
    if (i == s.size()) return true;
  }
  while (i < s.size()) {
    size_t start = i;
    while (i < s.size() && isHex(s[i]) && i - start < 5) ++i;
    size_t n = i - start;
    if (i < s.size() && s[i] == '.') {
      // An embedded IPv4 address ends the text and counts as two groups.
      if (!validIPv4(s.substr(start))) return false;
      groups += 2;
      i = s.size();
      break;
    }
    if (n == 0 || n > 4) return false;
    ++groups;
    if (i == s.size()) break;
    if (s[i] != ':') return false;
    ++i;
    if (i < s.size() && s[i] == ':') {
      if (ellipsis) return false;
      ellipsis = true;
      ++i;
      if (i == s.size()) break;
    } else if (i == s.size()) {
      return false;  // a single trailing colon
    }
  }
  return ellipsis ? groups < 8 : groups == 8;
}

std::optional<std::string> checkHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    // The last ']' ends the literal, so the port check covers only what follows it, as in
    // "[::1]:8080".
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) return std::string("missing ']' in host");
    std::string_view colonPort = host.substr(close + 1);
    if (!validOptionalPort(colonPort))
      return "invalid port " + quote(colonPort) + " after host";
    std::string_view inside = host.substr(1, close - 1);
    std::string_view addr = inside;
    // A zone follows the first "%25". It must be non-empty and is checked as host characters,
    // while the address before it must pass validIPv6.
    size_t zone = inside.find("%25");
    if (zone != std::string_view::npos) {
      addr = inside.substr(0, zone);
      std::string_view z = inside.substr(zone + 3);
      if (z.empty()) return "invalid IPv6 host " + quote(host.substr(0, close + 1));
      if (auto err = checkEscapes(z, Part::Zone)) return err;
    }
    if (!validIPv6(addr)) return "invalid IPv6 host " + quote(host.substr(0, close + 1));
    return std::nullopt;
  }
  // Without brackets the first ':' starts the port, so "a:1:2" fails with port ":1:2".
  size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    std::string_view colonPort = host.substr(colon);
    if (!validOptionalPort(colonPort))
      return "invalid port " + quote(colonPort) + " after host";
  }
  for (char c : host)
    if (c == '[' || c == ']') return "invalid character " + quote(std::string(1, c)) + " in host name";
  return checkEscapes(host, Part::Host);
}

// '@' is allowed because the authority is split at its last '@', which leaves any earlier ones in
// the userinfo.
bool validUserinfo(std::string_view s) {
  for (char c : s) {
    if (isAlpha(c) || isDigit(c)) continue;
    switch (c) {
      case '-': case '.': case '_': case ':': case '~': case '!': case '$': case '&':
      case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
      case '%': case '@':
        continue;
    }
    return false;
  }
  return true;
}

}  // namespace

std::string URL::hostname() const {
  std::string_view h = host;
  // The port is cut only if the text after the last ':' is a valid port, and then the brackets are
  // removed. "[::1]:80" gives "::1"; "[::1]" keeps its ":1]" until the brackets go, and also gives
  // "::1".
  size_t colon = h.rfind(':');
  if (colon != std::string_view::npos && validOptionalPort(h.substr(colon))) h = h.substr(0, colon);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return std::string(h);
}

std::string URL::port() const {
  std::string_view h = host;
  size_t colon = h.rfind(':');
  // "example.com:" gives an empty port, the same as a host without one.
  if (colon != std::string_view::npos && validOptionalPort(h.substr(colon)))
    return std::string(h.substr(colon + 1));
  return "";
}

Result<URL> parseURL(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return parseError(text, "invalid control character in URL");

  URL u;
  std::string_view rest = text;
  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    std::string_view frag = rest.substr(hash + 1);
    if (auto err = checkEscapes(frag, Part::Fragment)) return parseError(text, *err);
    u.fragment = std::string(frag);
    rest = rest.substr(0, hash);
  }

  // Scheme: a letter, then letters, digits, "+", "-" or "."; ended by ":".
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (isAlpha(c)) continue;
    // A digit, '+', '-' or '.' in first place means there is no scheme; any other character before
    // ':' also ends the search without one.
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return parseError(text, "missing protocol scheme");
      u.scheme = std::string(rest.substr(0, i));
      for (char& s : u.scheme) s = static_cast<char>(std::tolower(static_cast<unsigned char>(s)));
      rest = rest.substr(i + 1);
    }
    break;
  }

  size_t q = rest.find('?');
  if (q != std::string_view::npos) {
    u.rawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  // With a scheme and no leading '/', the rest is opaque: "mailto:a@b" gives opaque "a@b", with
  // query and fragment already split off.
  if (rest.empty() || rest[0] != '/') {
    if (!u.scheme.empty()) {
      // An opaque URL such as mailto:someone: no authority, no path.
      u.opaque = std::string(rest);
      return u;
    }
    // Without a scheme, a colon in the first segment is refused, as in "1a:b".
    std::string_view first = rest.substr(0, rest.find('/'));
    if (first.find(':') != std::string_view::npos)
      return parseError(text, "first path segment in URL cannot contain colon");
  }

  if ((!u.scheme.empty() || rest.substr(0, 3) != "///") && rest.substr(0, 2) == "//") {
    std::string_view authority = rest.substr(2);
    rest = {};
    size_t slash = authority.find('/');
    if (slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    u.hasAuthority = true;
    std::string_view host = authority;
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      std::string_view user = authority.substr(0, at);
      if (!validUserinfo(user)) return parseError(text, "net/url: invalid userinfo");
      if (auto err = checkEscapes(user, Part::User)) return parseError(text, *err);
      u.user = std::string(user);
      host = authority.substr(at + 1);
    }
    if (auto err = checkHost(host)) return parseError(text, *err);
    u.host = std::string(host);
  }

  if (auto err = checkEscapes(rest, Part::Path)) return parseError(text, *err);
  u.path = std::string(rest);
  return u;
}

std::string escapePathSegment(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // Letters, digits and -._~$&+:=@ are kept. Every other byte, including '/', '%', space and each
  // byte of a multi-byte character, becomes %XX in upper-case hex, so "a b/c" gives "a%20b%2Fc".
  for (char c : s) {
    bool keep = isAlpha(c) || isDigit(c);
    switch (c) {
      case '-': case '.': case '_': case '~': case '$': case '&': case '+': case ':':
      case '=': case '@':
        keep = true;
    }
    if (keep) {
      out += c;
    } else {
      unsigned char b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace vesk
