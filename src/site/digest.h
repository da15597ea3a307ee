// A 128-bit digest of bytes, for naming cached pictures and comparing
// pictures without keeping them. Not cryptographic: two independent 64-bit
// lanes, so that an accidental match among a few million values is out of
// the question.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tessera::site {

struct Digest {
  std::uint64_t hi = 0, lo = 0;
  friend bool operator==(const Digest&, const Digest&) = default;
  friend auto operator<=>(const Digest&, const Digest&) = default;
  // 32 lower-case hex digits.
  std::string hex() const;
  // Reads 32 hex digits; false for anything else.
  static bool from_hex(std::string_view text, Digest& out);
};

struct DigestHash {
  std::size_t operator()(const Digest& d) const { return std::size_t(d.hi ^ (d.lo * 31)); }
};

class Hasher {
 public:
  Hasher& bytes(const void* data, std::size_t n);
  Hasher& text(std::string_view s) {
    u64(s.size());
    return bytes(s.data(), s.size());
  }
  Hasher& u64(std::uint64_t v) { return bytes(&v, sizeof v); }
  Hasher& f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return u64(bits);
  }
  Digest finish() const;

 private:
  std::uint64_t a_ = 0xcbf29ce484222325ull;  // FNV-1a lane
  std::uint64_t b_ = 0x9e3779b97f4a7c15ull;  // multiply-rotate lane
  std::uint64_t n_ = 0;
};

}  // namespace tessera::site
