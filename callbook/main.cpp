// main.cpp: the start of CALLBOOK. Its arguments are ignored.
#include "callbook/callbook.h"
#include "console/errors.h"

namespace {

const console::ModuleDescriptor callbookModule{"CALLBOOK", nullptr};

}  // namespace

int main() {
    return console::runProgram(callbookModule, [](int) { callbook::mainMenu(); });
}
