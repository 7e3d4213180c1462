// SHA-256 through libcrypto's low-level calls. OpenSSL 3 marks them
// deprecated in favour of EVP, but EVP loads its provider on first use,
// which takes a few milliseconds of every run: more than hashing a typical
// release. These calls still use the CPU's SHA instructions.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include "base/sha256.h"

namespace vesk {

struct Sha256::State {
  SHA256_CTX ctx;
};

Sha256::Sha256() : state_(std::make_unique<State>()) { SHA256_Init(&state_->ctx); }

Sha256::~Sha256() = default;

void Sha256::update(const void* data, size_t n) {
  if (n > 0) SHA256_Update(&state_->ctx, data, n);
}

Sha256::Digest Sha256::final() {
  Digest d;
  SHA256_Final(d.data(), &state_->ctx);
  SHA256_Init(&state_->ctx);
  return d;
}

}  // namespace vesk
