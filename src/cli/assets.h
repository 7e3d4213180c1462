#pragma once
// The files of a release: the scan of a platform's assets folder and the
// digest of one file.

#include <cstdint>
#include <string>
#include <vector>

#include "base/asset.h"
#include "base/error.h"

namespace vesk::cli {

// Most files one release may hold.
constexpr int kMaxAssets = 1000;

struct FileDigest {
  std::string sha256;  // 64 lower-case hex digits
  int64_t size = 0;    // bytes read
};

// hashFile reads the file at path as a stream and gives its SHA-256 and
// size. File-system errors come back unchanged.
Result<FileDigest> hashFile(const std::string& path);

// scanAssets gives every file below root, sorted by name. Hidden entries
// (names beginning with ".") are left out with everything below them;
// symbolic links (the root included) and entries that are not regular
// files stop the scan, and so does a file past the kMaxAssets-th. A root
// that does not exist gives an error of kind NotFound.
Result<std::vector<Asset>> scanAssets(const std::string& root);

}  // namespace vesk::cli
