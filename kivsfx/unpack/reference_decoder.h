// The reference decoder: the plain loop of decoding steps, one symbol at a
// time through bit_input's bit reads, written as directly as the format reads.
// It is the tests' and fuzz targets' oracle for the fast loop of UnpackEntry
// (unpack/unpack.h), which must give the same symbols, consume the same bits
// and produce the same bytes on every input, valid or damaged.  The module
// never links it.
#pragma once

// UnpackEntry by the plain loop.
void UnpackEntryReference(bool solid);

// delta: the symbol decoded from the current channel's table, 0 to 255.
// Returns the output byte; updates the current channel's record and
// cross_delta in unpack_state, by the shared predictor (unpack/audio.h).
unsigned DecodeAudioByte(unsigned delta);
