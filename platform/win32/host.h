// What the Win32 backend learns at start-up and shares between its files.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// The program's own module, from which the catalogue's string table is loaded.
extern HMODULE host_module;
