// The decoder's bit input: the buffer of packed bytes, its refill, and the
// reads of bits from it, most significant bit of each byte first.
//
// Two readers share the record.  The plain reads (PeekBits16, SkipBits,
// ReadBits) serve the table sets and the reference decoder; the fast loop
// keeps the next bits in a word of the machine (BitBuffer, below), takes its
// position up from the record and hands it back around every rare step.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

constexpr unsigned InputBufferSize = 8192;
constexpr unsigned RefillCarry = 32;  // bytes carried to the front of the input buffer by a refill

// The input buffer of the decoder.  stream_base and stream_end place the
// buffer in the entry's packed stream: data[0] is stream byte stream_base, and
// stream_end is the count of packed bytes delivered so far; a decoder that has
// consumed bits beyond stream_end is reading bytes that are not part of the
// entry, and stops.
struct BitInput {
  unsigned char* data;       // InputBufferSize bytes, allocated at start-up
  std::uint32_t byte_pos;    // byte that holds the next unread bit
  std::uint32_t bit_pos;     // bits of data[byte_pos] already consumed, 0 to 7
  std::uint32_t valid_bytes; // meaningful bytes at the start of data
  std::uint64_t stream_base;
  std::uint64_t stream_end;
};
extern BitInput bit_input;

// Allocates the input buffer, once for the run; false when there is no memory.
bool AllocateBitInput();

// first: the entry's stream starts afresh at its first packed byte.  Else the
// last RefillCarry bytes move to the front, byte_pos with them, and the rest
// is read behind them.
void RefillInput(bool first);

// True once the decoder has consumed bits beyond the packed data delivered.
inline bool InputOverrun() {
  return (bit_input.stream_base + bit_input.byte_pos) * 8 + bit_input.bit_pos > bit_input.stream_end * 8;
}

// The plain reads.  None of them tests the bounds of the buffer: the decoder
// refills it before it could run out, and PeekBits16 always reads the three
// bytes from byte_pos on.
unsigned PeekBits16();
void SkipBits(unsigned n);       // n from 0 to 16
unsigned ReadBits(unsigned n);   // n from 1 to 16; 0 bits read as 0 without consuming

// ---- The fast loop's word ----
// The next bits of bit_input.data, held in a word of the machine: 64 bits
// where the registers hold them, 32 on a 32-bit processor, where every shift
// of a 64-bit value takes several instructions.
//   bits:  the unread bits, the next one in the top bit.  Below the avail
//          valid ones lie either the stream's following bits or zeros.
//   avail: how many of bits are valid.
//   pos:   index in data of the first byte not yet in bits.
// The input position bit_input would hold is pos * 8 - avail bits.
// A test build may ask for the other width (KIV_BIT_WORD_BITS), so that both
// run against the plain loop on any machine; it builds every file that uses
// the word so.
#if defined(KIV_BIT_WORD_BITS)
using BitWord = std::conditional_t<KIV_BIT_WORD_BITS == 64, std::uint64_t, std::uint32_t>;
#else
using BitWord = std::conditional_t<sizeof(void*) >= 8, std::uint64_t, std::uint32_t>;
#endif
constexpr unsigned WordBits = sizeof(BitWord) * 8;
struct BitBuffer {
  BitWord bits;
  unsigned avail;
  std::uint32_t pos;
};

// A fill leaves at least this many valid bits: the word less the bits of the
// byte that a fill cannot split.
constexpr unsigned FilledBits = WordBits - 8;

inline BitWord LoadBigEndian(const unsigned char* p) {
  BitWord v;
  std::memcpy(&v, p, sizeof v);
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if constexpr (sizeof v == 8)
    return __builtin_bswap64(v);
  else
    return __builtin_bswap32(v);
#elif defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return v;
#else
  v = 0;
  for (unsigned i = 0; i < sizeof v; i++) v = v << 8 | p[i];
  return v;
#endif
}

// The input buffer is far below 2^29 bytes, so this fits 32 bits.
inline std::uint32_t ConsumedBits(const BitBuffer& b) { return b.pos * 8 - b.avail; }
static_assert(InputBufferSize < (1u << 29));

// Tops bits up to at least FilledBits with one load of a word.  The bits it
// brings beyond the whole bytes it counts are the stream's own, so the next
// fill may OR them in again.  Needs pos + sizeof(BitWord) <= InputBufferSize,
// which the decoder's refill limits keep (unpack/decoder.h).
inline void FillBits(BitBuffer& b, const unsigned char* data) {
  b.bits |= LoadBigEndian(data + b.pos) >> b.avail;
  b.pos += (WordBits - 1 - b.avail) >> 3;
  b.avail |= FilledBits;
}

// n from 0 to 16.
inline unsigned TakeBits(BitBuffer& b, unsigned n) {
  unsigned value = static_cast<unsigned>((b.bits >> (WordBits - 1 - n)) >> 1);
  b.bits <<= n;
  b.avail -= n;
  return value;
}

// Takes the word up from bit_input's position.  Near the end of data the
// bytes past it are taken as zeros: they would lie beyond the next step's
// refill threshold, so no step reads them before the refill drops them.
inline void LoadBitBuffer(BitBuffer& b) {
  b.pos = bit_input.byte_pos;
  b.bits = 0;
  b.avail = 0;
  if (b.pos + sizeof(BitWord) <= InputBufferSize) {
    FillBits(b, bit_input.data);
  } else {
    unsigned char tail[sizeof(BitWord)] = {};
    std::memcpy(tail, bit_input.data + b.pos, InputBufferSize - b.pos);
    b.bits = LoadBigEndian(tail);
    b.pos += sizeof(BitWord) - 1;
    b.avail = FilledBits;
  }
  b.bits <<= bit_input.bit_pos;
  b.avail -= bit_input.bit_pos;
}

// Hands the word's position back to bit_input.
inline void StoreBitBuffer(const BitBuffer& b) {
  std::uint32_t consumed = ConsumedBits(b);
  bit_input.byte_pos = consumed >> 3;
  bit_input.bit_pos = consumed & 7;
}

// The consumed bit count (as ConsumedBits gives it) beyond which the input has
// run past the packed bytes delivered so far; see InputOverrun.
inline std::int64_t OverrunBits() {
  return (static_cast<std::int64_t>(bit_input.stream_end) - static_cast<std::int64_t>(bit_input.stream_base)) * 8;
}
