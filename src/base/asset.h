#pragma once

#include <cstdint>
#include <string>

namespace vesk {

// One file of a release. Only name, sha256 and size are ever sent; path is
// where the file lies on this machine.
struct Asset {
  std::string Name;    // slash-separated, relative to the assets folder
  std::string SHA256;  // 64 lower-case hex digits
  int64_t Size = 0;    // bytes read while hashing
  std::string path;
};

}  // namespace vesk
