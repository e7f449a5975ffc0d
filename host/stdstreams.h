// stdstreams.h: standard input, output and error are always open. A program started with one
// of them closed (`callbook <&-`) would otherwise hand that number to the next thing it
// opens, a pipe or a file, and then read its own pipe as keys or write the screen into a
// file. Nothing here raises.
#pragma once

namespace host {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Called first thing in
// main, before anything else can be given one of those numbers.
void openClosedStandardStreams();

}  // namespace host
