// The host's own calls on standard output, under the whole lines that
// platform/console_lines.cpp holds for both hosts.
#pragma once

// Whether standard output is a terminal (a console window): nothing is held
// back from one, so that an entry's name shows while it is being unpacked.
// Asked of the host once a run, and kept.
bool RawOutputIsTerminal();
// Writes the bytes, as far as the host takes them: output never ends the run.
void RawWriteOutput(const char* bytes, int count);
