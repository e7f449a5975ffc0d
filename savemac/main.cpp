// main.cpp: savemac's entry point; the command-line arguments are ignored.
#include "savemac/savemac.h"

int main() { return console::runProgram(savemac::module, savemac::mainProgram); }
