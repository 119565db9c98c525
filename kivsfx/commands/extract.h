// The extract and test command.
#pragma once

enum PasswordMode : int { NotAsked = 0, Confirm = 1, Reuse = 2 };

// Extracts or tests (run_state.command) every entry of the archive open in
// archive_state and of the volumes after it, and closes it.
void ExtractArchive();

// The entry's name as a path below the current directory: drive designation and
// leading separators removed.  Returns true when a ".." component would lead
// out of it.
bool MakeRelativePath(const char* name, char* path);
