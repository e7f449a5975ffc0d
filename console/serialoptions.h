// serialoptions.h: the option list of a serial device name, read into the line settings that
// host/serialport opens the port with.
#pragma once

#include <string_view>

#include "console/errors.h"
#include "host/serialport.h"

namespace console {

using Parity = host::Parity;
using StopBits = host::StopBits;
using SerialSettings = host::SerialSettings;

// Reads a serial option list (what follows "COM1:") into settings; raises 64.
SerialSettings parseSerialOptions(std::string_view options, CallSite site = CallSite::current());

}  // namespace console
