/*
 * Hands the command line to RunProgram and returns its exit status.
 */
#include "app/shell/Program.h"

int main(int argc, char** argv) { return tavelo::RunProgram(argc, argv); }
