#pragma once
// The content-addressed blob store: each blob is the file <dir>/<sha256>.
// An upload goes to a temporary file first and is kept under its digest only
// when its bytes hash to that digest and have the announced size, so a blob
// in the store is always complete and correct.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "crypto.h"

namespace vesk::service {

// isDigest tells whether s is 64 lower-case hexadecimal characters.
bool isDigest(std::string_view s);

class BlobStore {
 public:
  // open makes the folder if needed and removes what broken uploads left.
  static Result<BlobStore> open(const std::string& dir);

  // size gives the size of a stored blob, or nothing when it is absent.
  std::optional<int64_t> size(const std::string& digest) const;
  bool has(const std::string& digest) const { return size(digest).has_value(); }
  std::string pathOf(const std::string& digest) const;
  const std::string& dir() const { return dir_; }

 private:
  explicit BlobStore(std::string dir) : dir_(std::move(dir)) {}
  std::string dir_;
};

// BlobWriter receives the bytes of one upload.
class BlobWriter {
 public:
  static Result<BlobWriter> create(const BlobStore& store, std::string digest,
                                   int64_t size);
  BlobWriter(BlobWriter&& other) noexcept;
  BlobWriter& operator=(BlobWriter&&) = delete;
  ~BlobWriter();  // removes the temporary file unless committed

  // write takes the next piece of the upload. Bytes beyond the announced size
  // are counted but not written. It fails only when the disk refuses them.
  Status write(const char* data, size_t n);
  // commit checks size and digest and then moves the file into the store.
  // On any failure nothing is stored.
  Status commit();

 private:
  BlobWriter(std::string target, std::string temp, int fd, std::string digest,
             int64_t size);
  void discard();

  std::string target_, temp_;
  int fd_;
  std::string digest_;
  int64_t size_;
  int64_t received_ = 0;
  std::unique_ptr<Sha256> hash_;
};

// UploadTokens hands out the one-time tokens that stand in for the API key
// on upload URLs. Each token is bound to one digest and its announced size.
class UploadTokens {
 public:
  std::string issue(const std::string& digest, int64_t size);
  // find gives the size announced for the digest when the token is valid.
  std::optional<int64_t> find(const std::string& digest,
                              const std::string& token) const;
  // spend invalidates a token after its upload has been stored.
  void spend(const std::string& digest, const std::string& token);

 private:
  struct Pending {
    std::string token;
    int64_t size;
  };
  mutable std::mutex mu_;
  std::map<std::string, std::vector<Pending>> pending_;
};

}  // namespace vesk::service
