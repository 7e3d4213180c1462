#pragma once
// Writing YAML scalars so that a YAML reader reads back the same text:
// plain where that is safe, otherwise single- or double-quoted, or a
// literal block for text with line breaks.

#include <string>
#include <string_view>

namespace vesk {

// yamlScalar gives the text of s as a block-mapping value. indent is the
// number of spaces in front of the key; block content goes one indent
// step (indentStep spaces) deeper.
std::string yamlScalar(std::string_view s, int indent, int indentStep = 4);

// Whether a reader would take the plain form of s as something other than
// text: null, a boolean (old and new spellings), a number, a timestamp, a
// base-60 number, or the merge key.
bool yamlResolvesToNonString(std::string_view s);

}  // namespace vesk
