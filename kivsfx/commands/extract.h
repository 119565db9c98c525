// The extract and test command.
#pragma once

enum PasswordMode : int { NotAsked = 0, Confirm = 1, Reuse = 2 };

void RunExtract();
// The same, on the archive already open (archive_state.archive_file).
void ExtractOpenArchive();

// The entry's name as a path below the current directory: drive designation and
// leading separators removed.  Returns true when a ".." component would lead
// out of it.
bool MakeRelativePath(const char* name, char* path);
