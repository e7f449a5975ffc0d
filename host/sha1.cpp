// sha1.cpp: SHA-1 over a whole byte string, in 64-byte blocks.
#include "host/sha1.h"

namespace host {
namespace {

std::uint32_t rotatedLeft(std::uint32_t value, int bits) {
    // bits must stay within 1 to 31, since 0 would shift right by the full 32 bits, which is
    // undefined; the calls here pass 1, 5 and 30.
    return (value << bits) | (value >> (32 - bits));
}

// Reads exactly 64 bytes at block and folds them into state, so blocks must come in message order.
void processBlock(std::array<std::uint32_t, 5>& state, const std::uint8_t* block) {
    std::array<std::uint32_t, 80> w{};
    // Words are big-endian on any host: "abc" and its 0x80 mark give 0x61626380. The casts come
    // before the shifts because a promoted byte is a signed int.
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 | static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
               static_cast<std::uint32_t>(block[4 * i + 2]) << 8 | static_cast<std::uint32_t>(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i) w[i] = rotatedLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f = 0, k = 0;
        if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
        else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
        else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
        else f = b ^ c ^ d, k = 0xCA62C1D6;
        std::uint32_t next = rotatedLeft(a, 5) + f + e + k + w[i];
        // The order matters: each variable takes its neighbour's old value before that neighbour
        // is overwritten.
        e = d;
        d = c;
        c = rotatedLeft(b, 30);
        b = a;
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

}  // namespace

Sha1Digest sha1(std::string_view bytes) {
    std::array<std::uint32_t, 5> state = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::size_t whole = bytes.size() / 64 * 64;
    for (std::size_t at = 0; at < whole; at += 64)
        processBlock(state, reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
    // The tail, the 0x80 mark and the length in bits fill one or two last blocks.
    std::array<std::uint8_t, 128> tail{};
    std::size_t rest = bytes.size() - whole;
    for (std::size_t i = 0; i < rest; ++i) tail[i] = static_cast<std::uint8_t>(bytes[whole + i]);
    tail[rest] = 0x80;
    // The mark and the 8-byte length need 9 bytes after the rest: 55 + 9 = 64 fits one block, 56 +
    // 9 = 65 takes two.
    std::size_t tailSize = rest + 9 <= 64 ? 64 : 128;
    std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    // The length goes in backwards from the last byte, so it ends up big-endian; 3 bytes give 24
    // bits, a final 0x18.
    for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    for (std::size_t at = 0; at < tailSize; at += 64) processBlock(state, tail.data() + at);
    Sha1Digest digest{};
    // Takes each word's high byte first: i = 5 gives state[1] >> 16.
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

std::string sha1Hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : sha1(bytes)) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

}  // namespace host
