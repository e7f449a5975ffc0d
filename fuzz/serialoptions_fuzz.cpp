// serialoptions_fuzz.cpp: any option list is refused with 64 or read into settings the port
// can be asked for, and the settings written back as a list read the same again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/errors.h"
#include "console/serialoptions.h"
#include "fuzz/support.h"

namespace {

using fuzz::check;

std::string listOf(const console::SerialSettings& s) {
    static const char parityLetters[] = "NOEMS";
    static const char* stopBits[] = {"1", "1.5", "2"};
    std::string list = std::to_string(s.speed) + "," + parityLetters[static_cast<int>(s.parity)] +
                       "," + std::to_string(s.dataBits) + "," +
                       stopBits[static_cast<int>(s.stopBits)];
    if (s.binaryMode) list += ",BIN";
    list += ",CD" + std::to_string(s.carrierTimeout) + ",CS" + std::to_string(s.clearToSendTimeout) +
            ",DS" + std::to_string(s.dataSetReadyTimeout) + ",OP" + std::to_string(s.openTimeout);
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view options(reinterpret_cast<const char*>(data), size);
    console::SerialSettings settings;
    try {
        settings = console::parseSerialOptions(options);
    } catch (const console::RunTimeError& error) {
        check(error.errorNumber == console::err::badFileName);
        return 0;
    }
    check(settings.dataBits >= 5 && settings.dataBits <= 8);
    check(static_cast<int>(settings.parity) <= 4 && static_cast<int>(settings.stopBits) <= 2);
    check(console::parseSerialOptions(listOf(settings)) == settings);
    return 0;
}
