// savemac.h: the macro batch-file maker as one main program for runProgram.
#pragma once

#include "console/errors.h"

namespace savemac {

extern const console::ModuleDescriptor module;

// The main program, started at a place: 0 at the start, or where the name-search handler
// resumes.
void mainProgram(int place);

}  // namespace savemac
