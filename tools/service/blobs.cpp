/*
 * Keeps uploaded blobs on disk as files named by their SHA-256 digest, and tracks which upload
 * tokens are still open. BlobWriter::create makes a temporary ".upload-" file in the store folder.
 * write appends and hashes the bytes up to the announced size. commit checks size and digest and
 * then renames the file onto its digest name; a failed commit, or the destructor of an uncommitted
 * writer, unlinks the temporary file. BlobStore::open removes temporaries left by uploads that
 * never finished, and UploadTokens maps each digest to its pending token and size pairs under one
 * mutex.
 */
#include "blobs.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace vesk::service {

namespace fs = std::filesystem;

namespace {

// The leading dot keeps temporary names apart from digests: isDigest rejects them, so size() never
// reports one as a blob, and open removes any it finds.
const char kTempPrefix[] = ".upload-";

std::string sysError(const std::string& what) {
  return what + ": " + strerror(errno);
}

}  // namespace

bool isDigest(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Only a failure to create the folder or to list it is an error; a leftover temporary file that
// cannot be removed is skipped.
Result<BlobStore> BlobStore::open(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return makeError("create " + dir + ": " + ec.message());
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().filename().string().rfind(kTempPrefix, 0) == 0) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
  if (ec) return makeError("read " + dir + ": " + ec.message());
  return BlobStore(dir);
}

std::string BlobStore::pathOf(const std::string& digest) const {
  return dir_ + "/" + digest;
}

// The name is checked with isDigest before it reaches the file system. Only a regular file counts
// as a blob, so a directory named by a digest reads as absent.
std::optional<int64_t> BlobStore::size(const std::string& digest) const {
  if (!isDigest(digest)) return std::nullopt;
  struct stat st;
  if (::stat(pathOf(digest).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

Result<BlobWriter> BlobWriter::create(const BlobStore& store,
                                      std::string digest, int64_t size) {
  // mkstemp fills in the XXXXXX of temp in place and opens the file. Because the file sits in the
  // store folder itself, the rename in commit never moves it to another file system.
  std::string temp = store.dir() + "/" + kTempPrefix + "XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return makeError(sysError("create temporary file"));
  std::string target = store.pathOf(digest);
  return BlobWriter(std::move(target), std::move(temp), fd, std::move(digest),
                    size);
}

BlobWriter::BlobWriter(std::string target, std::string temp, int fd,
                       std::string digest, int64_t size)
    : target_(std::move(target)),
      temp_(std::move(temp)),
      fd_(fd),
      digest_(std::move(digest)),
      size_(size),
      hash_(std::make_unique<Sha256>()) {}

// The source loses its descriptor and temporary path, so its destructor's discard does nothing to
// the file that is now owned here.
BlobWriter::BlobWriter(BlobWriter&& o) noexcept
    : target_(std::move(o.target_)),
      temp_(std::move(o.temp_)),
      fd_(o.fd_),
      digest_(std::move(o.digest_)),
      size_(o.size_),
      received_(o.received_),
      hash_(std::move(o.hash_)) {
  o.fd_ = -1;
  o.temp_.clear();
}

BlobWriter::~BlobWriter() { discard(); }

// Calling it twice does no harm: the descriptor and the path are cleared after their first use.
void BlobWriter::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

// received_ counts every byte, but only the first size_ bytes are hashed and written. Example:
// size_ 16, received_ 0 and n 17 give room 16 and keep 16, and received_ becomes 17, so commit
// later reports "expected 16 bytes, got 17". The loop retries after EINTR and continues after
// partial writes.
Status BlobWriter::write(const char* data, size_t n) {
  int64_t room = size_ - received_;
  received_ += static_cast<int64_t>(n);
  if (room <= 0) return std::nullopt;
  size_t keep = n < static_cast<uint64_t>(room) ? n : static_cast<size_t>(room);
  hash_->update(data, keep);
  while (keep > 0) {
    ssize_t w = ::write(fd_, data, keep);
    if (w < 0) {
      if (errno == EINTR) continue;
      return makeError(sysError("write " + temp_));
    }
    data += w;
    keep -= static_cast<size_t>(w);
  }
  return std::nullopt;
}

// Size and digest are checked before the close and the rename, so wrong bytes never reach the
// digest name. Clearing temp_ after the rename makes the destructor leave the stored file alone.
Status BlobWriter::commit() {
  if (received_ != size_) {
    discard();
    return makeError("expected " + std::to_string(size_) + " bytes, got " +
                     std::to_string(received_));
  }
  if (hash_->hexDigest() != digest_) {
    discard();
    return makeError("content does not match sha256 " + digest_);
  }
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) {
    std::string msg = sysError("close " + temp_);
    discard();
    return makeError(msg);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    std::string msg = sysError("rename " + temp_);
    discard();
    return makeError(msg);
  }
  temp_.clear();
  return std::nullopt;
}

// The token is 48 hex characters. It is drawn outside the lock. Planning the same digest twice
// leaves two pending tokens, and each of them stays valid on its own.
std::string UploadTokens::issue(const std::string& digest, int64_t size) {
  std::string token = randomHex(24);
  std::lock_guard<std::mutex> lock(mu_);
  pending_[digest].push_back({token, size});
  return token;
}

// Every pending entry is compared, with no early stop, and the last match gives the size. An empty
// token never matches, because every issued token has 48 characters.
std::optional<int64_t> UploadTokens::find(const std::string& digest,
                                          const std::string& token) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = pending_.find(digest);
  if (it == pending_.end()) return std::nullopt;
  std::optional<int64_t> found;
  for (const Pending& p : it->second)
    if (sameSecret(p.token, token)) found = p.size;
  return found;
}

// An emptied list is erased together with its digest key, so a digest that has no open tokens is
// not kept in the map.
void UploadTokens::spend(const std::string& digest, const std::string& token) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = pending_.find(digest);
  if (it == pending_.end()) return;
  std::erase_if(it->second,
                [&](const Pending& p) { return sameSecret(p.token, token); });
  if (it->second.empty()) pending_.erase(it);
}

}  // namespace vesk::service
