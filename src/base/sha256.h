#pragma once
// SHA-256 over a stream of bytes. The platform's crypto library does the
// work (sha256_openssl.cpp here); this is the whole interface the tool uses.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vesk {

class Sha256 {
 public:
  using Digest = std::array<uint8_t, 32>;

  Sha256();  // ready for the first update
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, size_t n);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }

  // Ends the hash. The hasher starts over afterwards.
  Digest final();
  // The digest as 64 lower-case hex digits, high half of each byte first.
  std::string finalHex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// hexDigest writes a digest as 64 lower-case hex digits.
std::string hexDigest(const Sha256::Digest& d);

// sha256Hex hashes bytes held in memory.
std::string sha256Hex(std::string_view bytes);

}  // namespace vesk
