// screen.cpp: placeholder (being written).
#include "console/screen.h"
namespace console {
namespace { TextScreen screen; ScreenDevice device; }
TextScreen& theScreen() { return screen; }
void attachScreenDevice(ScreenDevice d) { device = std::move(d); }
void presentScreen() { if (device.present) device.present(screen); }
void resetScreen(int, int, bool) { screen = TextScreen{}; }
void writeCharacters(std::string_view) {}
void lineEnd() {}
void putCell(int, int, std::uint8_t) {}
void scrollTextView() {}
void clearScreen() {}
void locate(int, int, CallSite) {}
void printText(std::string_view) {}
void printLine(std::string_view) {}
void printZone(std::string_view) {}
void printNumber(std::int16_t) {}
void printNumberLine(std::int16_t) {}
void printUsing(std::string_view, const std::vector<std::string>&, bool, CallSite) {}
std::string numberText(std::int16_t) { return {}; }
std::string templateText(std::string_view, const std::vector<std::string>&, CallSite) { return {}; }
std::string rowText(int) { return {}; }
}  // namespace console
