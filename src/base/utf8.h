#pragma once
// Small UTF-8 helpers. Invalid bytes are treated one at a time, each as a
// single replacement character, the way decoders of JSON and Go-style
// quoting see them.

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

constexpr char32_t kRuneError = 0xFFFD;

// decodeRune reads the code point that starts at s[i]. It sets width to the
// number of bytes taken (1 for an invalid byte, which yields kRuneError).
char32_t decodeRune(std::string_view s, size_t i, size_t* width);

void appendRune(std::string& out, char32_t r);

bool isValidUTF8(std::string_view s);

// Replaces every byte that is not part of valid UTF-8 with U+FFFD.
std::string toValidUTF8(std::string_view s);

// Number of code points; an invalid byte counts as one.
size_t runeCount(std::string_view s);

// Whether the code point is printable: a letter, mark, number, punctuation,
// symbol or the ASCII space.
bool isPrintable(char32_t r);

}  // namespace vesk
