// charset.cpp: named character sets to UTF-8 through iconv(3).
#include "host/charset.h"

#include <iconv.h>

#include <cerrno>

#include "host/text.h"

namespace host {
namespace {

// A longer name is refused before iconv sees it.
constexpr std::size_t longestName = 40;

bool isSafeName(std::string_view name) {
    if (name.empty() || name.size() > longestName) return false;
    for (char c : name) {
        bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '-' && c != '_' && c != '.' && c != ':') return false;
    }
    return true;
}

// Compares whole names, so "UTF-8//IGNORE" does not match here and is then turned down by
// isSafeName for its slashes.
bool isUtf8Name(std::string_view name) {
    return sameIgnoringCase(name, "UTF-8") || sameIgnoringCase(name, "UTF8") ||
           sameIgnoringCase(name, "US-ASCII") || sameIgnoringCase(name, "ASCII");
}

}  // namespace

std::optional<std::string> toUtf8(std::string_view bytes, std::string_view name) {
    if (isUtf8Name(name)) return std::string(bytes);
    if (!isSafeName(name)) return {};
    // The copy supplies the terminating null that a string_view does not promise.
    iconv_t converter = iconv_open("UTF-8", std::string(name).c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return {};
    std::string in(bytes);
    // A UTF-8 character takes at most 4 bytes, and the 16 spare bytes leave room for the flush.
    // Six bytes of ISO-8859-1 "Müller" get 40 bytes, use 7 and leave outLeft at 33, so the final
    // resize keeps 7.
    std::string out(in.size() * 4 + 16, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    std::size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    // A shift state still open at the end (ISO-2022) is closed by a flush.
    if (result != static_cast<std::size_t>(-1))
        result = iconv(converter, nullptr, nullptr, &outPtr, &outLeft);
    // Closed before the result is judged, so the failing return does not leak the converter.
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1) || inLeft != 0) return {};
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace host
