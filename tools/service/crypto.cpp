/*
 * Wraps OpenSSL for the service: random hex strings from RAND_bytes, streaming SHA-256 over an EVP
 * context, and secret comparison with CRYPTO_memcmp. Any OpenSSL failure ends the process through
 * fail.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

namespace vesk::service {

namespace {

// The high nibble comes first: the byte 0xAB gives "ab".
std::string toHex(const unsigned char* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// Because fail aborts instead of returning, a failed hash or random draw can never hand back a
// value.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "vesk-service: %s failed\n", what);
  std::abort();
}

}  // namespace

std::string randomHex(size_t n) {
  std::string bytes(n, '\0');
  // Without a working random source no id or token could be trusted.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()),
                 static_cast<int>(n)) != 1)
    fail("RAND_bytes");
  return toHex(reinterpret_cast<const unsigned char*>(bytes.data()), n);
}

bool sameSecret(std::string_view a, std::string_view b) {
  // Comparing digests keeps the length of the secret out of the timing too.
  Sha256 ha, hb;
  // Both digests are 64 characters, so comparing da.size() bytes covers each one whole.
  ha.update(a.data(), a.size());
  hb.update(b.data(), b.size());
  std::string da = ha.hexDigest(), db = hb.hexDigest();
  return CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0;
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1)
    fail("SHA-256 init");
}

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

void Sha256::update(const char* data, size_t n) {
  if (n > 0 && EVP_DigestUpdate(ctx_, data, n) != 1) fail("SHA-256 update");
}

// Finishing finalizes the context, so each Sha256 gives one digest. SHA-256 yields 32 bytes, which
// become 64 characters.
std::string Sha256::hexDigest() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx_, md, &len) != 1) fail("SHA-256 final");
  return toHex(md, len);
}

}  // namespace vesk::service
