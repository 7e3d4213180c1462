#pragma once
// Trimming white space as Unicode defines it.

#include <string>
#include <string_view>

namespace vesk {

// Whether r is white space: tab, line feed, vertical tab, form feed,
// carriage return, space, U+0085, U+00A0 and the other Unicode spaces.
bool isSpace(char32_t r);

// trimSpace removes leading and trailing white space; bytes that are not
// valid UTF-8 are never white space.
std::string trimSpace(std::string_view s);

}  // namespace vesk
