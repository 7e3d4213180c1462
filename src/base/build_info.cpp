/*
 * Defines the three build-time constants from the VESK_VERSION, VESK_DEFAULT_API and
 * VESK_KEY_PREFIX macros supplied when compiling.
 */
#include "base/build_info.h"

namespace vesk {

const char* const kVersion = VESK_VERSION;
const char* const kDefaultAPI = VESK_DEFAULT_API;
const char* const kKeyPrefix = VESK_KEY_PREFIX;

}  // namespace vesk
