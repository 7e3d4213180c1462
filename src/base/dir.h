#pragma once
// Walking folders and streaming files: the calls behind the asset scan
// that differ by platform. Errors read like the other file helpers'
// ("lstat assets/ios: no such file or directory"); a missing path gives an
// error of kind NotFound.

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"

namespace vesk {

enum class FileType { Regular, Directory, Symlink, Other };

// linkType gives the type of path itself; a symbolic link is not followed.
Result<FileType> linkType(const std::string& path);

// listDir gives the names in a folder, without "." and "..", in no
// particular order.
Result<std::vector<std::string>> listDir(const std::string& path);

// A file open for reading as a stream, closed when the value goes away.
class InputFile {
 public:
  static Result<InputFile> open(const std::string& path);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Reads up to n bytes; 0 means the end of the file.
  Result<size_t> read(char* buf, size_t n);

 private:
  InputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

}  // namespace vesk
