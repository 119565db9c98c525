// The 2.0 decoder: LZ77 over the 1 MB window with canonical Huffman codes, and
// the audio mode.
#pragma once

// Decodes the entry (or packed comment) that OpenEntryStream opened into the
// window.  solid: continue the decoder state of the entry before.
void UnpackEntry(bool solid);
