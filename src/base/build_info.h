#pragma once
// Constants fixed when the program is built.

namespace vesk {

extern const char* const kVersion;     // printed by 'vesk version'
extern const char* const kDefaultAPI;  // default API base URL, an origin
extern const char* const kKeyPrefix;   // every API key begins with it

}  // namespace vesk
