// Files and folders by name, as kivpack reaches them on its host.  Every name
// here is UTF-8, whatever the host's own terms; messages name the file and
// the host's reason.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// fopen of a UTF-8 name; errno tells why it failed.
std::FILE* OpenHostFile(const std::string& name, const char* mode);
// Appends what is left of in to data; false on a read error (errno tells).
bool ReadToEnd(std::FILE* in, std::string& data);
// Appends the whole of the file name to data; false with message set
// ("name: reason").
bool ReadHostFile(const std::string& name, std::string& data, std::string& message);

// The reason of the last failed call of the host's C library (errno) or of
// its own interfaces, as the host says it.
int LastHostError();
std::string HostErrorText(int error);

// Whether name is a regular file that kivpack can read as an archive; false
// with message set when it is missing or something else (a pipe or a FIFO,
// which the reader could not seek in, or would wait on for ever).
bool IsRegularFile(const std::string& name, std::string& message);
// Whether name, in the module's terms (see ModuleFileName), is itself a link
// (on Windows a junction too), not followed.
bool IsLink(const std::string& name);

// The current folder; false with message set.
bool CurrentFolder(std::string& folder, std::string& message);
// Makes folder and those above it where they are missing, then makes it the
// current one; false with message set.
bool EnterFolder(const std::string& folder, std::string& message);
// Opens the folder at path, in the module's terms (see ModuleFileName),
// below the current one and with '/' between components, to set its time, and returns the host's handle plus one, as the module's
// file handles are, or 0.  No component of path is followed as a link: a
// link at a folder's name never has its target's time changed.
std::uintptr_t OpenFolderForTime(const std::string& path);
void CloseFolderForTime(std::uintptr_t folder);

// The folder of the running program (links resolved), with a trailing
// separator; empty when the system does not tell.
std::string ProgramFolder();
// Whether name can be opened for reading.
bool IsReadable(const std::string& name);
// The form of a name that the module's own file calls (platform/files.h)
// take, its console's code page on Windows; false when the name has a
// character that code page cannot hold.
bool ModuleFileName(const std::string& name, std::string& converted);
