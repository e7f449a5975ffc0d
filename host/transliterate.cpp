// transliterate.cpp: the typed-entry rule of code page 437 and its iconv(3) transliteration.
// glibc takes the transliteration tables from the LC_CTYPE of the calling thread, and the "C"
// locale has almost none (ř comes out as "?"), so each conversion runs with a UTF-8 locale of
// its own set for the thread (uselocale), put back at once: the process's locale, and what the
// user set in the environment, never change what a character is taken as.
#include "host/transliterate.h"

#include <iconv.h>
#include <locale.h>

#include <array>
#include <mutex>
#include <unordered_map>

#include "host/cp437.h"
#include "host/utf8.h"

namespace host {
namespace {

// Locales whose transliteration tables cover the accented letters; the first that the system
// has is used. The empty name, the user's own, is the last resort.
constexpr std::array<const char*, 5> conversionLocales = {"C.UTF-8", "C.utf8", "en_US.UTF-8",
                                                          "en_US.utf8", ""};

locale_t conversionLocale() {
    static const locale_t locale = [] {
        for (const char* name : conversionLocales) {
            locale_t found = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
            if (found != static_cast<locale_t>(nullptr)) return found;
        }
        return static_cast<locale_t>(nullptr);
    }();
    return locale;
}

// Sets the conversion locale for this thread while it lives.
struct ConversionLocaleScope {
    locale_t previous = static_cast<locale_t>(nullptr);
    ConversionLocaleScope() {
        if (locale_t own = conversionLocale(); own != static_cast<locale_t>(nullptr))
            previous = uselocale(own);
    }
    ~ConversionLocaleScope() {
        if (previous != static_cast<locale_t>(nullptr)) uselocale(previous);
    }
    ConversionLocaleScope(const ConversionLocaleScope&) = delete;
    ConversionLocaleScope& operator=(const ConversionLocaleScope&) = delete;
};

bool isControlCode(int code) { return code < 32 || code == 127; }

// What iconv transliterates ch to, when that is one code; -1 otherwise.
int iconvTransliteration(char32_t ch) {
    static iconv_t converter = [] {
        ConversionLocaleScope scope;
        return iconv_open("CP437//TRANSLIT", "UTF-8");
    }();
    if (converter == reinterpret_cast<iconv_t>(-1)) return -1;
    std::string in;
    appendUtf8(in, ch);
    char out[8];
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    ConversionLocaleScope scope;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    if (result == static_cast<std::size_t>(-1) || inLeft != 0 || outPtr - out != 1) return -1;
    if (out[0] == '?') return -1;  // iconv's mark for a character it could not render
    return static_cast<std::uint8_t>(out[0]);
}

// Looked up once per character: iconv is slow beside a table.
int transliterated(char32_t ch) {
    static std::mutex guard;
    static std::unordered_map<char32_t, int> known;
    std::lock_guard<std::mutex> lock(guard);
    auto found = known.find(ch);
    if (found != known.end()) return found->second;
    int code = iconvTransliteration(ch);
    known.emplace(ch, code);
    return code;
}

}  // namespace

std::optional<std::uint8_t> cp437ForCharacter(char32_t ch) {
    int code = unicodeToCp437(ch);
    if (code < 0) {
        if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF) || ch < 32 || ch == 127) return {};
        code = transliterated(ch);
    }
    if (code < 0 || isControlCode(code)) return {};
    return static_cast<std::uint8_t>(code);
}

std::optional<std::uint8_t> cp437ForUtf8(std::string_view bytes) {
    std::optional<Utf8Character> decoded = decodeUtf8(bytes);
    if (!decoded || decoded->length != bytes.size()) return {};
    return cp437ForCharacter(decoded->ch);
}

Cp437Text utf8ToCp437(std::string_view utf8) {
    Cp437Text result;
    result.codes.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        std::optional<Utf8Character> decoded = decodeUtf8(utf8.substr(at));
        if (!decoded) {
            if (!result.firstInvalid) result.firstInvalid = at;
            ++at;
            continue;
        }
        at += decoded->length;
        if (std::optional<std::uint8_t> code = cp437ForCharacter(decoded->ch))
            result.codes.push_back(static_cast<char>(*code));
        else
            result.leftOut.push_back(decoded->ch);
    }
    return result;
}

std::string cp437ToUtf8(std::string_view codes) {
    std::string text;
    text.reserve(codes.size());
    for (char code : codes) appendUtf8(text, cp437ToUnicode(static_cast<std::uint8_t>(code)));
    return text;
}

}  // namespace host
