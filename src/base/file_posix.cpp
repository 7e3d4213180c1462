/*
 * POSIX file helpers. systemError turns an errno into "op path: reason" with the reason's first
 * letter lower-cased and ENOENT or EEXIST mapped to NotFound or Exists; every other function
 * reports through it. readFile streams a whole file into a string, writeAll loops until every byte
 * is written, and createFileExclusive and replaceFileAtomic both open with O_EXCL and write
 * through writeAll. makeDirs recurses up the parents before creating each level.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/file.h"
#include "base/path.h"

namespace vesk {

Error systemError(const std::string& op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  // Only the first letter changes, e.g. "No such file or directory" becomes "no such file or
  // directory", the form dir_test expects.
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  ErrorKind kind = err == ENOENT ? ErrorKind::NotFound : err == EEXIST ? ErrorKind::Exists : ErrorKind::Other;
  return Error(op + " " + path + ": " + reason, kind);
}

Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return systemError("open", path, errno);
  std::string data;
  struct stat st;
  // The reservation is only a hint; the loop reads to end of file either way, so a file that grows
  // or reports size 0 is still read fully.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved first because close may overwrite it.
      int err = errno;
      ::close(fd);
      return systemError("read", path, err);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

bool pathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

namespace {

Status writeAll(int fd, const std::string& path, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    // write may take fewer bytes than asked; off advances by what was taken and the loop resumes
    // from there.
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("write", path, errno);
    }
    off += static_cast<size_t>(n);
  }
  return std::nullopt;
}

}  // namespace

Status createFileExclusive(const std::string& path, const std::string& bytes, int mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return systemError("open", path, errno);
  Status err = writeAll(fd, path, bytes);
  // A close error is reported only when the writes succeeded, so the first failure is the one
  // returned.
  if (::close(fd) != 0 && !err) err = systemError("close", path, errno);
  return err;
}

Status replaceFileAtomic(const std::string& path, const std::string& bytes, int mode) {
  std::random_device rd;
  // The temporary sits beside path, so the final rename stays within one folder; O_EXCL makes a
  // name clash fail instead of overwriting.
  std::string tmp = path + ".tmp" + std::to_string(rd());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return systemError("open", tmp, errno);
  // The mode given to open is reduced by the umask; the file must end with
  // exactly these bits.
  Status err;
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) err = systemError("chmod", tmp, errno);
  if (!err) err = writeAll(fd, tmp, bytes);
  if (!err && ::fsync(fd) != 0) err = systemError("sync", tmp, errno);
  if (::close(fd) != 0 && !err) err = systemError("close", tmp, errno);
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = systemError("rename", path, errno);
  // On any failure the temporary is removed; the target itself is changed only by the final
  // rename.
  if (err) ::unlink(tmp.c_str());
  return err;
}

Status makeDirs(const std::string& path, int mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    // An existing non-folder ends the recursion with a plain error of kind Other.
    return Error("mkdir " + path + ": not a directory");
  }
  std::string parent = dirName(path);
  if (parent != path && parent != "." && parent != "/") {
    if (Status err = makeDirs(parent, mode)) return err;
  }
  // EEXIST is tolerated because the folder can appear between the stat above and this mkdir.
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
    return systemError("mkdir", path, errno);
  }
  return std::nullopt;
}

}  // namespace vesk
