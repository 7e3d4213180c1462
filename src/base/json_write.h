#pragma once
// Writing JSON text. Strings are escaped as JSON requires and in addition
// <, > and & become \u003c, \u003e and \u0026, U+2028 and U+2029 become
// \u2028 and \u2029, and each byte that is not valid UTF-8 is written as
// U+FFFD itself (its three bytes), so the output is always valid UTF-8.

#include <string>
#include <string_view>

namespace vesk {

void appendJSONString(std::string& out, std::string_view s);

inline std::string jsonString(std::string_view s) {
  std::string out;
  appendJSONString(out, s);
  return out;
}

}  // namespace vesk
