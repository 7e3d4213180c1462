#pragma once
// show renders a value for a message: "nothing" for an absent member or
// null, otherwise compact JSON (sorted member names, number literals as
// written) cut to 57 bytes and "..." when longer than 60 bytes.

#include <string>

#include "sdui/value.h"

namespace vesk::sdui {

std::string show(const Value& v);

}  // namespace vesk::sdui
