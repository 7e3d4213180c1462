#pragma once
// Reading a definition file: one JSON value (RFC 8259) that must be an
// object. Numbers keep their literal text, so no literal is too large to
// read; a member name repeated in one object keeps its last value; bytes
// that are not valid UTF-8 inside strings, and lone surrogate escapes,
// become U+FFFD. Nesting is limited, and the reader never recurses.

#include <string_view>

#include "base/error.h"
#include "base/json_read.h"
#include "sdui/value.h"

namespace vesk::sdui {

// Arrays and objects may nest this deep; one level more is a fault.
constexpr int maxNesting = kJSONMaxNesting;

// Fails with "not valid JSON: " and the fault, "not valid JSON: more than
// one value in the file" when anything but white space follows the value,
// or "must be a JSON object".
Result<Object> decodeObject(std::string_view data);

// Reads one JSON value followed by nothing but white space.
Result<Value> decodeValue(std::string_view data);

}  // namespace vesk::sdui
