// linemarks.cpp: the masks of a block of bytes.
#include "macros/linemarks.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace macros {
namespace {

constexpr std::uint64_t everyByte(unsigned char c) { return 0x0101010101010101ull * c; }

// 0x80 in each byte of word that equals the byte of pattern, 0 in the others; exact, since
// no carry crosses a byte.
std::uint64_t bytesEqual(std::uint64_t word, std::uint64_t pattern) {
    constexpr std::uint64_t low7 = everyByte(0x7f);
    std::uint64_t x = word ^ pattern;
    return ~(((x & low7) + low7) | x | low7);
}

// The eight 0x80 flags of a word as eight bits, the first byte's lowest.
std::uint64_t flagBits(std::uint64_t flags) { return ((flags >> 7) * 0x0102040810204080ull) >> 56; }

// The word of the eight bytes at p, the first of them in its lowest byte.
std::uint64_t wordAt(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

}  // namespace

BlockMasks blockMasksInWords(const char* p) {
    BlockMasks masks;
    for (int word = 0; word < 8; ++word) {
        std::uint64_t bytes = wordAt(p + 8 * word);
        masks.lineEnds |= flagBits(bytesEqual(bytes, everyByte('\n'))) << (8 * word);
        masks.equals |= flagBits(bytesEqual(bytes, everyByte('='))) << (8 * word);
    }
    return masks;
}

#if defined(__SSE2__)
BlockMasks blockMasks(const char* p) {
    const __m128i lineEnd = _mm_set1_epi8('\n');
    const __m128i equals = _mm_set1_epi8('=');
    BlockMasks masks;
    for (int part = 0; part < 4; ++part) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        auto bitsOf = [](__m128i same) {
            return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(same)));
        };
        masks.lineEnds |= bitsOf(_mm_cmpeq_epi8(bytes, lineEnd)) << (16 * part);
        masks.equals |= bitsOf(_mm_cmpeq_epi8(bytes, equals)) << (16 * part);
    }
    return masks;
}
#else
BlockMasks blockMasks(const char* p) { return blockMasksInWords(p); }
#endif

}  // namespace macros
