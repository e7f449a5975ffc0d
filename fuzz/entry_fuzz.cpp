// entry_fuzz.cpp: any bytes as an entry convert by both rules without fault, a refusal names
// only "Overflow" or "Type mismatch"; the same bytes as keys keep the entry line within its
// limits, and typed into the editor at any screen position (two first bytes) keep the cursor
// on the grid, whatever scrolls.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/entryvalues.h"
#include "console/program.h"
#include "console/input.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/test_support.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void checkConversions(std::string_view entry) {
    console::TextConversion text = console::convertText(entry);
    if (text.value) check(text.value->size() <= entry.size());
    console::IntegerConversion integer = console::convertInteger(entry);
    check(integer.message.empty() || integer.message == "Overflow" ||
          integer.message == "Type mismatch");
    check(!(integer.value && !integer.message.empty()));
}

// The bytes as key texts: a 0 takes the byte after it as a scan code.
std::deque<std::string> keysOf(std::string_view bytes) {
    std::deque<std::string> keys;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0' && i + 1 < bytes.size()) keys.push_back(std::string{'\0', bytes[++i]});
        else keys.emplace_back(1, bytes[i]);
    }
    return keys;
}

void checkLine(const std::deque<std::string>& keys) {
    console::EntryLine line;
    for (const std::string& key : keys) {
        console::applyKey(line, key);
        check(line.cursor <= line.text.size() && line.text.size() <= console::maxEntryLength);
    }
}

void checkCursor() {
    const console::TextScreen& s = console::theScreen();
    check(s.cursorRow >= 1 && s.cursorRow <= console::screenRows);
    check(s.cursorColumn >= 1 && s.cursorColumn <= console::pendingWrap);
}

void runEditor(const std::deque<std::string>& keys, int row, int column, bool integer) {
    console::resetScreen();
    console::clearScreen();
    console::locate(row, column);
    console::CapturedScreen screen;
    screen.onPresent = [](const console::TextScreen&) { checkCursor(); };
    console::attachCapturedScreen(screen);
    console::ScriptedKeyboard keyboard;
    for (const std::string& key : keys)
        keyboard.script.push_back(console::KeyEvent{console::KeyEventKind::key, key});
    console::attachScriptedKeyboard(keyboard);
    try {
        for (;;) {
            if (integer) console::inputInteger("Number:", false);
            else check(console::inputText("Prompt", true).size() <= console::maxEntryLength);
        }
    } catch (const console::ProgramBreak&) {
    }
    checkCursor();
    console::attachKeyboard({});
    console::attachScreenDevice({});
    console::resetErrorState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkConversions(bytes);
    if (size < 2) return 0;
    int row = data[0] % console::screenRows + 1;
    int column = data[1] % console::screenColumns + 1;
    std::deque<std::string> keys = keysOf(bytes.substr(2));
    checkLine(keys);
    runEditor(keys, row, column, data[0] & 0x80);
    return 0;
}
