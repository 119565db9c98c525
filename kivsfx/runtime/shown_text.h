// The filters that keep text from the archive from acting on the console: the
// module's console output and the packer's progress line both pass names
// through the first, the comments shown pass the second.  With them, the case
// rule of the console's character set for the names that both programs
// compare.
#pragma once

// text, length bytes, as the console may show it, into out (capacity bytes,
// at least 1; length + 1 always suffices): every control character (C0, C1,
// DEL) and every byte that forms no character becomes '?', whole characters
// only, then a NUL.  Returns the bytes written before the NUL.
int CopyShown(const char* text, int length, char* out, int capacity);
// A name from the archive as the console may show it (CopyShown), so that no
// name can move the cursor, retitle the window or hide what it is.  The text
// lives in a ring of four slots, like the catalogue's.
const char* ShownName(const char* name);
// Whether a and b are the same but for case, in the console's character set.
bool EqualsNoCase(const char* a, const char* b);

// Whether a comment holds a console control sequence able to redefine keys
// or answer back: such a comment is not shown at all.
bool ScreenComment(const unsigned char* text, int length);
// Takes out of a comment, in place, every control character and sequence but
// line breaks, tabs and colour settings (ESC '[' digits and ';' 'm'), so that
// a comment can neither retitle the window, move the cursor, erase the
// screen, write the clipboard nor ask the terminal to answer.  The new length.
int FilterComment(unsigned char* text, int length);
