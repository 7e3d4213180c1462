#pragma once

#include <string>

namespace vesk::client {

// statusText gives the standard reason phrase of an HTTP status code, or an
// empty text for a code without one.
std::string statusText(int code);

}  // namespace vesk::client
