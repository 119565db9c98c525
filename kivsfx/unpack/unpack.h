// The 2.0 decoder: LZ77 over the 1 MB window with canonical Huffman codes, and
// the audio mode.
#pragma once

// Decodes one entry (or one packed comment) through unpack_io into window, a
// WindowSize-byte buffer.  solid: continue the decoder state of the entry before.
void UnpackEntry(unsigned char* window, bool solid);
