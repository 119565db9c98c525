#include "compress/bit_writer.h"

// With 3 bits pending, 5 zeros follow; with none, nothing does.
void FlushBits(BitWriter& writer) {
  if (writer.pending_bits > 0) WriteBits(writer, 0, 8 - writer.pending_bits);
  writer.pending = 0;
}
