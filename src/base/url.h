#pragma once
// A URL parser with the generic rules of RFC 3986 as browsers' and Go's
// parsers apply them: scheme, "//" authority, path, query, fragment.

#include <string>
#include <string_view>

#include "base/error.h"

namespace vesk {

struct URL {
  std::string scheme;    // lower-cased
  std::string user;      // user information, without the "@"
  std::string host;      // host and port as written, IPv6 brackets kept
  std::string path;      // raw (still escaped)
  std::string rawQuery;  // without the "?"
  std::string fragment;  // without the "#"
  std::string opaque;    // what follows "scheme:" when no "/" comes next
  bool hasAuthority = false;  // "//" followed the scheme

  // The host without port and without IPv6 brackets.
  std::string hostname() const;
  // The port, empty when none is written.
  std::string port() const;
};

// parseURL fails on control characters, malformed percent-escapes, a
// malformed host or bracketed address, and a port that is not all digits.
Result<URL> parseURL(std::string_view text);

// escapePathSegment escapes everything but ASCII letters, digits and
// - . _ ~ $ & + : = @ as %XX with upper-case hex digits.
std::string escapePathSegment(std::string_view s);

}  // namespace vesk
