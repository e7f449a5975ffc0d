// channels.h: numbered channels on disk files and serial ports, as the programs use them:
// open, print, read lines, close. The channel table is the model; host/diskfile and
// host/serialport carry the bytes. Disk output hands each finished line to the file in one
// write; serial output goes through a transmit queue. Records are read and written by
// console/fields.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/dosnames.h"
#include "console/errors.h"

namespace console {

using Channel = std::int16_t;

enum class OpenMode : std::uint8_t { input = 1, output = 2, random = 4, append = 8 };

constexpr std::uint8_t endOfDataByte = 26;

void openChannel(Channel channel, std::string_view name, OpenMode mode,
                 CallSite site = CallSite::current());
// Closes the listed channels that are open; the empty list closes every channel.
void closeChannel(std::initializer_list<Channel> channels = {}, CallSite site = CallSite::current());
void closeAllChannels();  // the end of a program: never raises, writes what is buffered

void printText(Channel channel, std::string_view text, CallSite site = CallSite::current());
void printLine(Channel channel, std::string_view text = {}, CallSite site = CallSite::current());
void printZone(Channel channel, std::string_view text, CallSite site = CallSite::current());

// Reads the next line of an input channel into line, without its line end (CR LF, CR or LF
// ends a line) and without leading and trailing blanks and tabs; false at the end of the
// data. A line is taken whole: commas and double quotes are part of it.
bool readLine(Channel channel, std::string& line, CallSite site = CallSite::current());

// Whether a disk file at a host path is open on any channel (however its name was spelled).
bool hostFileIsOpen(const std::string& hostPath);

// How many bytes each read of an input channel asks for; 0 restores the usual size. For
// tests that put the edges of the read-ahead at every place of a file.
void setReadAheadSize(std::size_t bytes);

}  // namespace console
