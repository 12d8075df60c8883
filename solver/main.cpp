// The program's entry: reads the command line, opens the display, and runs the program.
#include "solver/cmdline.h"
#include "textui/failures.h"

// An exception that leaves the program ends it through the exit handler, after the stack has unwound.
int main(int argc, char** argv) { return textui::guarded_main(solver::program_main, argc, argv); }
