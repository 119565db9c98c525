// What the Win32 backend learns at start-up and shares between its files.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/files.h"  // FileHandle

// A file's handle as the layers above hold it: the system's handle plus one,
// so that the failure value, all bits set, becomes 0, absent.
inline HANDLE ToHostHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file - 1); }

// The program's own module, from which the catalogue's string table is loaded.
extern HMODULE host_module;

// What a break of the run (Ctrl+C, Ctrl+Break, the console closing) undoes
// before the process ends: the temporary output file, and the console's
// input mode during a read.  null: nothing to undo.
void WatchTemporaryFile(const char* name);
void WatchConsoleModes(const DWORD* saved_input_mode);
