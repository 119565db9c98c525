// The 2.0 compressor: turns an entry's bytes into the bit stream that
// UnpackEntry decodes.
//
// An entry is cut into segments (of 1 KB where the bytes may be sound); each
// is parsed into LZ77 symbols or, where it packs better, coded as audio
// deltas with 1 to 4 channels.  Segments of one kind are gathered into blocks
// (LZ ones in pieces of 16 KB) while their statistics agree, and every
// block is sent either with the tables in force or after a new table set
// (the switch symbol 269, or 256 in audio mode, then the set), whichever is
// cheaper.  The encoder state mirrors everything the decoder carries from one
// entry of a solid chain to the next.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "compress/audio_encoder.h"
#include "compress/bit_writer.h"
#include "compress/levels.h"
#include "compress/lz_prices.h"
#include "compress/lz_tokens.h"
#include "compress/match_finder.h"
#include "unpack/format_rules.h"

// What the compressor sent, by kind: filled only when EncoderState::stats
// points to one (tests); the packing path leaves it null.
struct EncoderStats {
  std::uint64_t main_symbols[MainAlphabetSize];  // switches (269) included
  std::uint64_t distance_symbols[DistanceAlphabetSize];
  std::uint64_t repeat_symbols[RepeatAlphabetSize];
  std::uint64_t audio_deltas;                   // audio symbols 0 to 255
  std::uint64_t audio_switches;                 // audio symbol 256
  std::uint64_t lz_sets;
  std::uint64_t audio_sets[MaxAudioChannels + 1];  // by channel count
  std::uint64_t sets_by_keep[2];                // by the keep bit
  std::uint64_t code_length_codes[CodeLengthAlphabetSize];
  std::uint64_t kept_blocks;                    // blocks sent with the tables in force
};

// The solid state: what the decoder will hold when it reaches the next entry
// of the chain, and the compressor's own memory of the history.
struct EncoderState {
  MatchFinder finder;            // the window's bytes and their index
  MatchHistory history;          // recent distances and the last match
  AudioState audio;              // predictor records and the channel of the next audio byte
  LzCostModel costs;             // the parsers' prices, from the latest LZ segment
  std::uint8_t prev_lengths[MaxSetSize];  // lengths of the latest table set, zero past its size
  bool tables_in_force = false;  // a table set has been sent in this chain
  bool audio_mode = false;       // the set in force is an audio set
  int channel_count = 1;         // of the audio set in force
  int write_channel = 0;         // the decoder's channel at the point written so far
  std::uint8_t lz_lengths[LzSetSize];  // tables in force: main, distance, repeat
  std::uint16_t lz_codes[LzSetSize];
  std::uint8_t audio_lengths[MaxAudioChannels][AudioAlphabetSize];
  std::uint16_t audio_codes[MaxAudioChannels][AudioAlphabetSize];
  EncoderStats* stats = nullptr;
};

constexpr std::uint64_t UnknownBits = ~std::uint64_t{0};

// A run of symbols of one kind, to be sent with one table set.
struct Block {
  bool audio = false;
  int channel_count = 0;
  int start_channel = 0;  // audio: channel of the first delta
  std::vector<LzToken> tokens;
  std::vector<std::uint8_t> deltas;
  LzCounts lz{};
  std::uint32_t audio_counts[MaxAudioChannels][AudioAlphabetSize]{};
  std::uint64_t own_bits = UnknownBits;  // size sent on its own with a set of its own (estimated)
  std::uint64_t set_bits = 0;            // of which the set
};

// One entry being packed.
struct EntryPacker {
  EncoderState& state;
  const LevelSettings& settings;
  BitWriter out;
  Block pending;
  bool has_pending = false;
  std::uint32_t skip_lz_trials = 0;  // bytes of sound to come that need not try LZ
  std::uint32_t pos = 0;   // next position to parse
  bool solid = false;
  std::uint64_t fed = 0;   // bytes of the entry taken so far
};

// Starts a new chain: forgets the history (the memory stays allocated).
void ResetEncoder(EncoderState& state);

// Packs one entry with level 1 (fastest) to 5 (best).  solid: continue the
// state of the previous entry packed with this state (the decoder then reads
// no table set first); otherwise the state is reset and the stream begins
// with a table set.  The stream ends right after the entry's last symbol.
// Precondition: a solid entry follows an entry packed with the same state.
std::vector<std::uint8_t> CompressEntry(EncoderState& state, const std::uint8_t* data, std::size_t size, int level,
                                        bool solid);
// The same, with the entry's bytes fed in pieces of any size as they are
// read: the stream does not depend on how the bytes were cut.
EntryPacker BeginEntry(EncoderState& state, int level, bool solid);
void FeedEntry(EntryPacker& p, const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> FinishEntry(EntryPacker& p);

// ---- Table sets (compress_tables.cpp) ----------------------------------------

// Size of the table set sent for lengths[0..size-1] after the set whose
// lengths are prev_lengths, in bits, header included, coded the cheaper way
// (against the previous lengths or against zeros).
std::uint64_t TableSetBits(const std::uint8_t* prev_lengths, const std::uint8_t* lengths, int size, bool audio);
// A quick estimate of the same, without the previous set.
std::uint64_t EstimateTableSetBits(const std::uint8_t* lengths, int size);
// Sends a table set: the audio bit, the keep bit, the channel count of an
// audio set, the code-length code lengths and the coded lengths.  Updates
// prev_lengths as the decoder does (positions past size become 0).
void WriteCodeTables(BitWriter& out, std::uint8_t* prev_lengths, const std::uint8_t* lengths, bool audio,
                     int channel_count, EncoderStats* stats);
