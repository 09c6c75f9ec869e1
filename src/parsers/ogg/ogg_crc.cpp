#include "parsers/ogg/ogg_crc.h"

#include <array>

#include "io/byte_reader.h"

// On x86-64 with a GCC-compatible compiler, long runs are folded sixteen
// bytes at a time with carry-less multiplication when the processor has it
// (nearly every one made since 2010); everywhere else, and for what the
// folding leaves over, tables take sixteen bytes a step.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define KLARVO_OGG_CRC_FOLDING 1
#include <immintrin.h>
#endif

namespace klarvo {
namespace {

constexpr uint32_t kCrcPolynomial = 0x04C11DB7;

// CRC tables for sixteen bytes at a time: table 0 holds the CRC of each
// byte value; table k the same byte followed by k zero bytes, so that one
// step takes sixteen bytes.
constexpr size_t kCrcStep = 16;
using CrcTables = std::array<std::array<uint32_t, 256>, kCrcStep>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables = {};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ kCrcPolynomial : crc << 1;
    }
    tables[0][i] = crc;
  }
  for (size_t k = 1; k < tables.size(); ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t previous = tables[k - 1][i];
      tables[k][i] = (previous << 8) ^ tables[0][previous >> 24];
    }
  }
  return tables;
}
constexpr CrcTables kCrcTables = MakeCrcTables();

uint32_t UpdateByTables(uint32_t crc, const uint8_t* bytes, size_t size) {
  const auto& t = kCrcTables;
  size_t i = 0;
  for (; size - i >= kCrcStep; i += kCrcStep) {
    // Sixteen bytes as two big-endian words, the CRC so far over the first
    // four; byte j of the step goes through table 15 - j.
    const uint64_t a = LoadU64BE(bytes + i) ^ (uint64_t{crc} << 32);
    const uint64_t b = LoadU64BE(bytes + i + 8);
    crc = t[15][a >> 56] ^ t[14][(a >> 48) & 0xFF] ^ t[13][(a >> 40) & 0xFF] ^
          t[12][(a >> 32) & 0xFF] ^ t[11][(a >> 24) & 0xFF] ^ t[10][(a >> 16) & 0xFF] ^
          t[9][(a >> 8) & 0xFF] ^ t[8][a & 0xFF] ^ t[7][b >> 56] ^ t[6][(b >> 48) & 0xFF] ^
          t[5][(b >> 40) & 0xFF] ^ t[4][(b >> 32) & 0xFF] ^ t[3][(b >> 24) & 0xFF] ^
          t[2][(b >> 16) & 0xFF] ^ t[1][(b >> 8) & 0xFF] ^ t[0][b & 0xFF];
  }
  for (; i < size; ++i) crc = (crc << 8) ^ t[0][(crc >> 24) ^ bytes[i]];
  return crc;
}

#ifdef KLARVO_OGG_CRC_FOLDING

// x^n modulo the polynomial (with its x^32 term).
constexpr uint32_t PowerOfX(int n) {
  uint64_t r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if ((r >> 32) != 0) r ^= uint64_t{1} << 32 | kCrcPolynomial;
  }
  return static_cast<uint32_t>(r);
}
constexpr uint32_t kXPower128 = PowerOfX(128);
constexpr uint32_t kXPower192 = PowerOfX(192);

// Runs shorter than this go through the tables: folding ends in a table
// step over its sixteen-byte remainder.
constexpr size_t kMinFoldedBytes = 64;

bool CanFold() { return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3"); }

// A block of sixteen bytes read big-endian.
__attribute__((target("pclmul,ssse3"))) __m128i LoadBlock(const uint8_t* bytes) {
  const __m128i big_endian = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), big_endian);
}

// The CRC over blocks whole sixteen-byte blocks. A block read big-endian is
// a polynomial of degree below 128, x^127 its first bit. The remainder r
// of the blocks so far is carried into the next block b as
// r * x^128 + b, that is r_high * (x^192 mod P) + r_low * (x^128 mod P) + b,
// whose two products have degree below 96: the remainder stays 128 bits
// wide, and its own CRC is the CRC of the whole run.
__attribute__((target("pclmul,ssse3"))) uint32_t Fold(uint32_t crc, const uint8_t* bytes,
                                                      size_t blocks) {
  const __m128i keys = _mm_set_epi64x(kXPower192, kXPower128);
  // The CRC so far goes over the first four bytes, as in a table step.
  __m128i r = _mm_xor_si128(LoadBlock(bytes), _mm_set_epi32(static_cast<int32_t>(crc), 0, 0, 0));
  for (size_t block = 1; block < blocks; ++block) {
    __m128i high = _mm_clmulepi64_si128(r, keys, 0x11);
    __m128i low = _mm_clmulepi64_si128(r, keys, 0x00);
    r = _mm_xor_si128(_mm_xor_si128(high, low), LoadBlock(bytes + block * kCrcStep));
  }
  // The remainder's own CRC, over its sixteen bytes written big-endian.
  const __m128i big_endian = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  alignas(16) uint8_t remainder[kCrcStep];
  _mm_store_si128(reinterpret_cast<__m128i*>(remainder), _mm_shuffle_epi8(r, big_endian));
  return UpdateByTables(0, remainder, kCrcStep);
}

#endif

}  // namespace

uint32_t UpdateOggCrc(uint32_t crc, const uint8_t* bytes, size_t size) {
#ifdef KLARVO_OGG_CRC_FOLDING
  if (size >= kMinFoldedBytes && CanFold()) {
    const size_t blocks = size / kCrcStep;
    crc = Fold(crc, bytes, blocks);
    bytes += blocks * kCrcStep;
    size -= blocks * kCrcStep;
  }
#endif
  return UpdateByTables(crc, bytes, size);
}

}  // namespace klarvo
