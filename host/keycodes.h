// keycodes.h: the PC keyboard's key codes by name, the one place where their numbers stand.
// A key text is one character (a character key: its code) or the character 0 and a scan
// code (an extended key). The decoder makes key texts from terminal bytes, the entry editor
// acts on them, and the tests type them, all by these names.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Scan codes of the extended keys, in the order of their numbers.
namespace scan {
enum : std::uint8_t {
    ctrl2 = 3,  // also Ctrl-@ and Ctrl-Space
    shiftTab = 15,
    altQ = 16, altW, altE, altR, altT, altY, altU, altI, altO, altP,  // 16 to 25
    altA = 30, altS, altD, altF, altG, altH, altJ, altK, altL,        // 30 to 38
    altZ = 44, altX, altC, altV, altB, altN, altM,                    // 44 to 50
    f1 = 59, f2, f3, f4, f5, f6, f7, f8, f9, f10,                     // 59 to 68
    home = 71,
    up = 72,
    pageUp = 73,
    left = 75,
    keypad5 = 76,  // never reported: the decoder drops it and the editor ignores it
    right = 77,
    end = 79,
    down = 80,
    pageDown = 81,
    insert = 82,
    del = 83,
    shiftF1 = 84, shiftF2, shiftF3, shiftF4, shiftF5,                 // 84 to 93
    shiftF6, shiftF7, shiftF8, shiftF9, shiftF10,
    ctrlF1 = 94, ctrlF2, ctrlF3, ctrlF4, ctrlF5,                      // 94 to 103
    ctrlF6, ctrlF7, ctrlF8, ctrlF9, ctrlF10,
    altF1 = 104, altF2, altF3, altF4, altF5,                          // 104 to 113
    altF6, altF7, altF8, altF9, altF10,
    ctrlPrintScreen = 114,
    ctrlLeft = 115,
    ctrlRight = 116,
    ctrlEnd = 117,
    ctrlPageDown = 118,
    ctrlHome = 119,
    alt1 = 120, alt2, alt3, alt4, alt5, alt6, alt7, alt8, alt9, alt0,  // 120 to 129
    altMinus = 130,
    altEquals = 131,
    ctrlPageUp = 132,
    f11 = 133, f12 = 134,
    shiftF11 = 135, shiftF12 = 136,
    ctrlF11 = 137, ctrlF12 = 138,
    altF11 = 139, altF12 = 140,
};
}  // namespace scan

// Character keys below 32, and the code that many terminals send for Backspace.
namespace code {
enum : std::uint8_t {
    ctrlA = 1, ctrlB, ctrlC, ctrlD, ctrlE, ctrlF, ctrlG, ctrlH, ctrlI, ctrlJ, ctrlK, ctrlL,
    ctrlM, ctrlN, ctrlO, ctrlP, ctrlQ, ctrlR, ctrlS, ctrlT, ctrlU, ctrlV, ctrlW, ctrlX,
    ctrlY, ctrlZ,  // 1 to 26
    escape = 27,   // also Ctrl-[
    ctrlBackslash = 28,
    ctrlRightBracket = 29,
    ctrlCaret = 30,
    ctrlUnderscore = 31,
    // The keys with a code of their own that a Ctrl letter also gives.
    backspace = ctrlH,
    tab = ctrlI,
    enter = ctrlM,
    del = 127,
};
}  // namespace code

// The key text of an extended key.
inline std::string extendedKeyText(std::uint8_t scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

}  // namespace host
