/*
 * Hex output of SHA-256 digests; finalHex and sha256Hex are one-step wrappers around the hasher.
 */
#include "base/sha256.h"

namespace vesk {

std::string hexDigest(const Sha256::Digest& d) {
  static const char kHex[] = "0123456789abcdef";
  std::string out(d.size() * 2, '0');
  for (size_t i = 0; i < d.size(); ++i) {
    // The high nibble comes first: byte 0xa5 gives "a5".
    out[2 * i] = kHex[d[i] >> 4];
    out[2 * i + 1] = kHex[d[i] & 0xf];
  }
  return out;
}

std::string Sha256::finalHex() { return hexDigest(final()); }

std::string sha256Hex(std::string_view bytes) {
  Sha256 h;
  h.update(bytes);
  return h.finalHex();
}

}  // namespace vesk
