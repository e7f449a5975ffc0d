// savemac.h: the macro batch-file maker as one main program for runProgram.
#pragma once

#include <string>

#include "console/errors.h"

namespace savemac {

extern const console::ModuleDescriptor module;

// The main program, started at a place: 0 at the start, or where the name-search handler
// resumes.
void mainProgram(int place);

// After the run: the lines for standard error that name the macros it refused to save,
// empty when it refused none.
const std::string& refusalReport();

}  // namespace savemac
