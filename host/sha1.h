// sha1.h: the SHA-1 digest of a byte string, for names that must come out the same on every
// machine (name-based UUIDs, content hashes in a status file). Not for anything that must
// resist a forger. Pure: bytes in, 20 bytes out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest sha1(std::string_view bytes);

// The digest as 40 lower-case hexadecimal digits.
std::string sha1Hex(std::string_view bytes);

}  // namespace host
