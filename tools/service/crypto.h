#pragma once
// Small cryptographic helpers of the service: random identifiers, SHA-256
// over a stream, and comparison of secrets without timing leaks.

#include <cstddef>
#include <string>
#include <string_view>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace vesk::service {

// randomHex gives n random bytes from the system's secure generator as 2*n
// lower-case hexadecimal characters.
std::string randomHex(size_t n);

// sameSecret tells whether two secrets are equal. Its running time depends on
// neither their contents nor where they differ.
bool sameSecret(std::string_view a, std::string_view b);

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const char* data, size_t n);
  // hexDigest finishes the hash: 64 lower-case hexadecimal characters.
  std::string hexDigest();

 private:
  EVP_MD_CTX* ctx_;
};

}  // namespace vesk::service
