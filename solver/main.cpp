// The program's entry: reads the command line, opens the display, and runs the program.
#include "solver/cmdline.h"

int main(int argc, char** argv) { return solver::program_main(argc, argv); }
