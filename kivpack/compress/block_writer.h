// Writing a block's bits once its table set is chosen: the switch out of the
// set in force, a new set put in force, and the block's symbols.
#pragma once
#include <cstdint>

#include "compress/compress.h"

// Code lengths of a block's symbols.
struct BlockLengths {
  std::uint8_t lengths[MaxSetSize];  // as a table set lays them out
};

// The switch symbol with the tables in force.
void WriteSwitch(EntryPacker& p);
// Sends a new table set with the lengths l made for b, and puts it in force.
void SendTableSet(EntryPacker& p, const Block& b, const BlockLengths& l);
// b's symbols, with the tables in force: an LZ block's tokens with their
// extra bits, an audio block's deltas channel by channel.
void WriteLzSymbols(EntryPacker& p, const Block& b);
void WriteAudioSymbols(EntryPacker& p, const Block& b);
