#pragma once
// The text patterns of the rules, matched by hand. Each must match the
// whole text; the end matches only at the very end (no trailing newline).

#include <string_view>
#include <vector>

namespace vesk::sdui {

// entityIDPattern ^[A-Za-z0-9_-]{1,64}$: a room, community or gift id.
bool isEntityID(std::string_view s);

// idPattern ^[a-z0-9-]{1,64}$: a definition id.
bool isDefinitionID(std::string_view s);

// timePattern ^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$.
bool isTimeText(std::string_view s);

// Every match of placeholderPattern \{[A-Za-z_][A-Za-z0-9_]*\} in s, left
// to right and without overlap.
std::vector<std::string_view> findPlaceholders(std::string_view s);

}  // namespace vesk::sdui
