/*
 * Folds bytes into two 64-bit lanes and a running length, then scrambles all three into a digest
 * that converts to hex and back. Successive bytes() calls continue one stream, so cutting the same
 * bytes up differently gives the same digest. finish() is const, so hashing may go on after it.
 */
#include "site/digest.h"

namespace tessera::site {
namespace {

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

Hasher& Hasher::bytes(const void* data, std::size_t n) {
  auto p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    a_ = (a_ ^ p[i]) * 0x100000001b3ull;
    b_ = ((b_ ^ p[i]) * 0xff51afd7ed558ccdull);
    // Multiplying carries a change only towards higher bits; the rotation brings it back to the
    // low ones.
    b_ = (b_ << 23) | (b_ >> 41);
  }
  n_ += n;
  return *this;
}

Digest Hasher::finish() const {
  return Digest{mix(a_ ^ mix(n_)), mix(b_ + 0x632be59bd9b4e019ull * (n_ + 1))};
}

std::string Digest::hex() const {
  static const char kHex[] = "0123456789abcdef";
  std::string s(32, '0');
  for (int i = 0; i < 16; ++i) {
    s[std::size_t(15 - i)] = kHex[(hi >> (4 * i)) & 15];
    s[std::size_t(31 - i)] = kHex[(lo >> (4 * i)) & 15];
  }
  return s;
}

bool Digest::from_hex(std::string_view text, Digest& out) {
  if (text.size() != 32) return false;
  Digest d;
  for (std::size_t i = 0; i < 32; ++i) {
    int v = hex_value(text[i]);
    if (v < 0) return false;
    std::uint64_t& lane = i < 16 ? d.hi : d.lo;
    lane = (lane << 4) | std::uint64_t(v);
  }
  // Assigned only once all 32 digits have passed, so a failed read leaves out as it was.
  out = d;
  return true;
}

}  // namespace tessera::site
