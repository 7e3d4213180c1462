/*
 * POSIX versions of the folder and stream calls: lstat for link types, opendir/readdir for
 * listings, and a file descriptor owned by InputFile. Every failure goes through systemError, so
 * messages read "op path: reason" and ENOENT gives kind NotFound. Opening and reading retry when a
 * signal interrupts the call (EINTR).
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/dir.h"
#include "base/file.h"

namespace vesk {

Result<FileType> linkType(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return systemError("lstat", path, errno);
  if (S_ISLNK(st.st_mode)) return FileType::Symlink;
  if (S_ISDIR(st.st_mode)) return FileType::Directory;
  if (S_ISREG(st.st_mode)) return FileType::Regular;
  return FileType::Other;
}

Result<std::vector<std::string>> listDir(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return systemError("open", path, errno);
  std::vector<std::string> names;
  int err = 0;
  for (;;) {
    // errno is cleared before each readdir because a null return means both the end of the folder
    // and an error; only errno tells them apart.
    errno = 0;
    struct dirent* e = ::readdir(d);
    if (!e) {
      err = errno;
      break;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(d);
  // The folder is already closed here, and names gathered before the error are dropped.
  if (err != 0) return systemError("readdirent", path, err);
  return names;
}

Result<InputFile> InputFile::open(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return systemError("open", path, errno);
  return InputFile(fd, path);
}

// The moved-from value gets fd -1 so its destructor does not close the descriptor now owned here.
InputFile::InputFile(InputFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<size_t> InputFile::read(char* buf, size_t n) {
  ssize_t k;
  do {
    k = ::read(fd_, buf, n);
  } while (k < 0 && errno == EINTR);
  if (k < 0) return systemError("read", path_, errno);
  return static_cast<size_t>(k);
}

}  // namespace vesk
