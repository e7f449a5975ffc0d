// channels.h: numbered channels on disk files and serial ports, as the programs use them:
// open, print, read lines, close. The channel table is the model; host/diskfile and
// host/serialport carry the bytes. Disk output hands each finished line to the file in one
// write; serial output goes through a transmit queue. Records are read and written by
// console/fields.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/dosnames.h"
#include "console/errors.h"

namespace console {

using Channel = std::int16_t;

enum class OpenMode : std::uint8_t { input = 1, output = 2, random = 4, append = 8 };

constexpr std::uint8_t endOfDataByte = 26;
// Appending cuts a file at a byte 26 among its last this many bytes.
constexpr std::size_t endMarkWindow = 128;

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

// Makes the disk file open on channel a file of whole records of fieldCount fields, which
// other processes add to, read and rewrite meanwhile. Each block read is taken under the
// file's shared lock, from the file that is at the path when the first block is read. Each
// write takes the exclusive lock of the file at the path (one that a rewrite put there is
// opened afresh), with SIGINT, SIGTERM and SIGHUP held off, and mends an unfinished last
// line first; tailMoved is told where a tail that was no whole record went.
void keepWholeRecords(Channel channel, int fieldCount,
                      std::function<void(const std::string& sidePath)> tailMoved);

// Opens an input channel on bytes held in memory instead of a file, read by the same rules
// (the data ends at a byte 26): for a program that reads a file itself, under a lock of its
// own, and then takes its records apart.
void openBytesChannel(Channel channel, std::string bytes, CallSite site = CallSite::current());

// How many bytes of an input channel's data have been taken: where the next record begins.
std::uint64_t readOffset(Channel channel, CallSite site = CallSite::current());

// Whether a disk file at a host path is open on any channel (however its name was spelled).
bool hostFileIsOpen(const std::string& hostPath);

// How many bytes each read of an input channel asks for; 0 restores the usual size. For
// tests that put the edges of the read-ahead at every place of a file.
void setReadAheadSize(std::size_t bytes);

}  // namespace console
