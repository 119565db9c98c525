// The filter that keeps text from the archive from acting on the console: the
// module's console output and the packer's progress line both pass names
// through it.  With it, the case rules of the console's character set, which
// both programs share as they are.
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
// The console's character set, for the letters typed at it and the names
// that it compares: the upper case of c, and whether a and b are the same but
// for case.
int UpperOem(int c);
bool EqualsNoCase(const char* a, const char* b);
