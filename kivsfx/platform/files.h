// Files, names, directories and memory of the host.
//
// Every operation returns its failure in its result and never prints or ends the
// run: the callers decide what a failure means.  Names are in the console's code
// page, with '\' or '/' between components; the backend maps them to the host.
#pragma once
#include <cstdint>

// Room for any path the host gives (the program's own path among them) and
// its terminating zero.
constexpr int HostPathCapacity = 4096;
// A path in the system's own terms: 259 bytes and a terminating zero.
constexpr int PathCapacity = 260;

// The handle of an open file: the host's handle plus one, so that 0 means absent.
using FileHandle = std::uintptr_t;

enum SeekOrigin : int { SeekBegin = 0, SeekCurrent = 1, SeekEnd = 2 };

// "rb" opens an existing file for reading; "w+b" creates or truncates for writing.
FileHandle OpenFile(const char* name, const char* mode);
int CloseFile(FileHandle file);  // 0 on success, 1 on failure
// Whole records read; 0 at the end of the file; -1 when the host fails the read.
int FileRead(void* buffer, unsigned size, unsigned count, FileHandle file);
// Whole records written; 0 when the host fails the write.
unsigned FileWrite(const void* buffer, unsigned size, unsigned count, FileHandle file);
int FileSeek(FileHandle file, std::int32_t offset, int origin);  // 0, or 1 on failure
std::uint32_t FileTell(FileHandle file);                         // all bits set on failure
// From now until it is closed, the open file ends at byte end for FileRead and
// for seeks from its end, whatever follows in the host's file.
void EndFileAt(FileHandle file, std::uint32_t end);
int FileFlush(FileHandle file);                                  // 0, or -1 on failure
// What has the name, a link not followed: what an output file would take the
// place of.  A symbolic link, dangling or not, counts as a file: it is the
// link that an output file replaces, never what it points to.
enum NameKind : int {
  NameFree = 0,
  NameFile = 1,       // a regular file, or a link
  NameDirectory = 2,  // a directory: no file can take its place
  NameDevice = 3,     // a character device or a FIFO: never replaced
};
NameKind KindOfName(const char* name);
bool IsPathSeparator(int c);
// Whether the host creates a file or directory under this one name component
// as it is given, neither as another name nor as a device.
bool IsCreatableComponent(const char* component, int length);

// Output goes to a temporary file beside its final name, which takes that
// name only once it is complete: a failure never costs the file it replaces.
// CreateTemporaryFile makes a new file that did not exist, readable by its
// owner alone, in the folder of final_name, and writes its name (at most
// capacity bytes) to temp_name; 0 when it cannot (the folder may be missing).
// A host may make it under final_name itself when nothing has that name: a
// failure then costs nothing, the file goes as a temporary one does, and no
// rename is needed.  Until PlaceTemporaryFile or DiscardTemporaryFile, a
// break of the run removes it.
FileHandle CreateTemporaryFile(const char* final_name, char* temp_name, unsigned capacity);
// Puts the closed temporary file in the place of final_name: whatever has that
// name is replaced, a link itself and never what it points to.  0, or -1.
int PlaceTemporaryFile(const char* temp_name, const char* final_name);
void DiscardTemporaryFile(const char* temp_name);

// attributes: DOS attribute bits.  unix_mode: permission bits of an entry made on
// a Unix-like host, with UnixModeValid set, or 0; hosts that keep DOS attributes
// ignore it.
constexpr std::uint32_t UnixModeValid = 0x10000;
// Gives the regular file open as file, and named name, these attributes:
// through the open file where the host can, by name where it cannot.
void SetOpenFileAttributes(FileHandle file, const char* name, std::uint32_t attributes, std::uint32_t unix_mode);

// Attributes that ask MakeDirectory for the rights the host gives a new
// directory, as parent directories created on the way to a file get.
constexpr std::uint32_t DefaultDirectoryAttributes = 0x1FF;

// 0 when the directory was created, -1 when not; LastErrorIsAlreadyExists then
// tells whether the name was already taken.
int MakeDirectory(const char* path, std::uint32_t attributes, std::uint32_t unix_mode);
bool LastErrorIsAlreadyExists();

// Gives the open file the DOS date and time (local time) as its last-write time.
void SetFileDosTime(FileHandle file, std::uint32_t dos_time);

// Drives: 0 for A to 25 for Z, or -1.  Hosts without drive letters number the
// file system that holds the program instead.
int DriveIndexOfPath(const char* path);
int CurrentDriveIndex();
bool IsRemovableDrive(int drive_index);

// Fixed blocks from the host's heap, zero-filled; null when the host has no
// memory.  Large blocks come as fresh pages that are zero already: a page of
// the window that is never written is never touched.
void* AllocateMemory(unsigned size);
void ReleaseMemory(void* block);
