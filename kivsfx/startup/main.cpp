/*
 * Passes the process's arguments to the run.
 */
#include "startup/run.h"

// RunProgram never returns, so main gives no status.
int main(int argc, char** argv) { RunProgram(argc, argv); }
