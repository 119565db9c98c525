#include "startup/run.h"

// The fuzzers' build skips the checksums of headers and comments: never a
// program that anyone runs.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
#error "the module is never built in the fuzzing mode"
#endif

// RunProgram never returns, so main gives no status.
int main(int argc, char** argv) { RunProgram(argc, argv); }
