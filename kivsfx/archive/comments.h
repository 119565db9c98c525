// Archive and entry comments.
#pragma once

constexpr unsigned EntryCommentCapacity = 0x8000;

void ShowArchiveComment();
void ShowEntryComment();
void DisplayComment(unsigned char* text, int length);
bool ScreenComment(const unsigned char* text, int length);
// Takes out of a comment, in place, every control character and sequence but
// line breaks, tabs and colour settings (ESC '[' digits and ';' 'm'), so that
// a comment can neither retitle the window, move the cursor, erase the
// screen, write the clipboard nor ask the terminal to answer.  The new length.
int FilterComment(unsigned char* text, int length);
