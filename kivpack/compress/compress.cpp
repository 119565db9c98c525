// The 2.0 compressor: segments, blocks and the choice of table sets.
#include "compress/compress.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "compress/block_writer.h"
#include "compress/huffman_encoder.h"
#include "compress/parsers.h"

namespace {

// Bytes parsed at a time; also the grain of the choice between LZ and audio,
// but for bytes that may be sound (AudioPartSize).
constexpr std::uint32_t SegmentSize = 1u << 16;

int SetSize(const Block& b) {
  return b.audio ? static_cast<int>(AudioAlphabetSize) * b.channel_count : static_cast<int>(LzSetSize);
}

// Gives the switch symbol a frequency, so that every set can be left, and
// keeps it from getting the code of all zero bits: should the decoder look
// for a switch in zero padding after the stream, it finds none.  A symbol
// below the switch with at least its frequency comes first in code order.
void GuardSwitch(std::uint32_t* freqs, unsigned switch_symbol) {
  freqs[switch_symbol]++;
  std::uint32_t below = *std::max_element(freqs, freqs + switch_symbol);
  if (below < freqs[switch_symbol]) freqs[0] = freqs[switch_symbol];
}

// Code lengths of a new set made for b.
void BuildBlockLengths(const Block& b, BlockLengths& out) {
  std::memset(out.lengths, 0, sizeof out.lengths);
  if (b.audio) {
    for (int k = 0; k < b.channel_count; k++) {
      std::uint32_t freqs[AudioAlphabetSize];
      std::memcpy(freqs, b.audio_counts[k], sizeof freqs);
      GuardSwitch(freqs, AudioTableSwitch);
      BuildCodeLengths(freqs, AudioAlphabetSize, MaxCodeLength, out.lengths + AudioAlphabetSize * k);
    }
    return;
  }
  std::uint32_t main[MainAlphabetSize];
  std::memcpy(main, b.lz.main, sizeof main);
  GuardSwitch(main, MainTableSwitch);
  BuildCodeLengths(main, MainAlphabetSize, MaxCodeLength, out.lengths);
  BuildCodeLengths(b.lz.distance, DistanceAlphabetSize, MaxCodeLength, out.lengths + DistanceTableAt);
  BuildCodeLengths(b.lz.repeat, RepeatAlphabetSize, MaxCodeLength, out.lengths + RepeatTableAt);
}

// Bits of b's symbols with the given lengths (laid out as a set), extra bits
// included; 0 lengths for used symbols are the caller's concern.
std::uint64_t BlockBits(const Block& b, const std::uint8_t* lengths) {
  if (b.audio) {
    std::uint64_t bits = 0;
    for (int k = 0; k < b.channel_count; k++)
      bits += CodedBits(b.audio_counts[k], lengths + AudioAlphabetSize * k, AudioAlphabetSize);
    return bits;
  }
  return CodedBits(b.lz.main, lengths, MainAlphabetSize) +
         CodedBits(b.lz.distance, lengths + DistanceTableAt, DistanceAlphabetSize) +
         CodedBits(b.lz.repeat, lengths + RepeatTableAt, RepeatAlphabetSize) +
         b.lz.extra_bits;
}

bool LengthsCover(const Block& b, const std::uint8_t* lengths) {
  if (b.audio) {
    for (int k = 0; k < b.channel_count; k++)
      if (!CoversAll(b.audio_counts[k], lengths + AudioAlphabetSize * k, AudioAlphabetSize)) return false;
    return true;
  }
  return CoversAll(b.lz.main, lengths, MainAlphabetSize) &&
         CoversAll(b.lz.distance, lengths + DistanceTableAt, DistanceAlphabetSize) &&
         CoversAll(b.lz.repeat, lengths + RepeatTableAt, RepeatAlphabetSize);
}

// Size of b sent on its own: its symbols with a set made for them, and the
// set; kept in b until its counts change.
std::uint64_t OwnBits(Block& b) {
  if (b.own_bits == UnknownBits) {
    BlockLengths l;
    BuildBlockLengths(b, l);
    b.set_bits = EstimateTableSetBits(l.lengths, SetSize(b));
    b.own_bits = BlockBits(b, l.lengths) + b.set_bits;
  }
  return b.own_bits;
}

void CountAudio(Block& b) {
  int channel = b.start_channel;
  for (std::uint8_t d : b.deltas) {
    b.audio_counts[channel][d]++;
    if (++channel == b.channel_count) channel = 0;
  }
}

void AppendBlock(Block& into, const Block& from) {
  if (into.audio) {
    into.deltas.insert(into.deltas.end(), from.deltas.begin(), from.deltas.end());
    for (int k = 0; k < into.channel_count; k++)
      for (unsigned s = 0; s < AudioAlphabetSize; s++) into.audio_counts[k][s] += from.audio_counts[k][s];
  } else {
    into.tokens.insert(into.tokens.end(), from.tokens.begin(), from.tokens.end());
    AddCounts(into.lz, from.lz);
  }
}

// Sends b with the tables in force when they can code it for less than a new
// set would cost, else after a new set.
void WriteBlock(EntryPacker& p, const Block& b) {
  EncoderState& s = p.state;
  BlockLengths fresh;
  BuildBlockLengths(b, fresh);
  bool new_set = true;
  if (s.tables_in_force && s.audio_mode == b.audio && (!b.audio || s.channel_count == b.channel_count)) {
    BlockLengths current{};
    if (b.audio) {
      for (int k = 0; k < b.channel_count; k++)
        std::memcpy(current.lengths + AudioAlphabetSize * k, s.audio_lengths[k], AudioAlphabetSize);
    } else {
      std::memcpy(current.lengths, s.lz_lengths, LzSetSize);
    }
    if (LengthsCover(b, current.lengths)) {
      std::uint64_t switch_bits =
          b.audio ? s.audio_lengths[s.write_channel][AudioTableSwitch] : s.lz_lengths[MainTableSwitch];
      std::uint64_t fresh_bits =
          BlockBits(b, fresh.lengths) + TableSetBits(s.prev_lengths, fresh.lengths, SetSize(b), b.audio) + switch_bits;
      new_set = fresh_bits < BlockBits(b, current.lengths);
    }
  }
  if (new_set) {
    if (s.tables_in_force) WriteSwitch(p);
    SendTableSet(p, b, fresh);
  } else if (s.stats != nullptr) {
    s.stats->kept_blocks++;
  }
  if (b.audio)
    WriteAudioSymbols(p, b);
  else
    WriteLzSymbols(p, b);
}

void FlushPending(EntryPacker& p) {
  if (!p.has_pending) return;
  WriteBlock(p, p.pending);
  p.has_pending = false;
}

// Adds a segment's block: to the pending block when one set for both costs
// less than one for each, else after sending the pending block.
void AddBlock(EntryPacker& p, Block&& b) {
  if (p.has_pending && p.pending.audio == b.audio && p.pending.channel_count == b.channel_count) {
    Block merged_counts;
    merged_counts.audio = b.audio;
    merged_counts.channel_count = b.channel_count;
    merged_counts.lz = p.pending.lz;
    std::memcpy(merged_counts.audio_counts, p.pending.audio_counts, sizeof merged_counts.audio_counts);
    if (b.audio) {
      for (int k = 0; k < b.channel_count; k++)
        for (unsigned s = 0; s < AudioAlphabetSize; s++) merged_counts.audio_counts[k][s] += b.audio_counts[k][s];
    } else {
      AddCounts(merged_counts.lz, b.lz);
    }
    if (OwnBits(merged_counts) <= OwnBits(p.pending) + OwnBits(b)) {
      AppendBlock(p.pending, b);
      p.pending.own_bits = merged_counts.own_bits;
      p.pending.set_bits = merged_counts.set_bits;
      return;
    }
  }
  FlushPending(p);
  p.pending = std::move(b);
  p.has_pending = true;
}

// Rough size of a block that would follow the pending one: a new set costs
// extra unless the block can join the pending one.
std::uint64_t SizeAfterPending(const EntryPacker& p, Block& b) {
  std::uint64_t bits = OwnBits(b);
  if (p.has_pending && p.pending.audio == b.audio && p.pending.channel_count == b.channel_count)
    bits -= b.set_bits / 2;
  return bits;
}

// A segment's LZ symbols reach the blocks in pieces of about these many
// bytes, so that a table set can start nearer to where the statistics change
// (in archives of files, at each file).
constexpr std::uint32_t LzPieceSize = 1u << 14;

void AddLzPieces(EntryPacker& p, const Block& whole) {
  const std::vector<LzToken>& tokens = whole.tokens;
  std::size_t first = 0;
  std::uint32_t bytes = 0;
  for (std::size_t t = 0; t < tokens.size(); t++) {
    bytes += tokens[t].length;
    if (bytes < LzPieceSize && t + 1 < tokens.size()) continue;
    Block b;
    b.tokens.assign(tokens.begin() + static_cast<std::ptrdiff_t>(first), tokens.begin() + static_cast<std::ptrdiff_t>(t + 1));
    CountTokens(b.tokens.data(), b.tokens.size(), b.lz);
    AddBlock(p, std::move(b));
    first = t + 1;
    bytes = 0;
  }
}

// Bytes whose differences take this many bits per byte less than the bytes
// themselves are tried as audio.
constexpr double AudioTrialLikeness = 0.25;
// Sampled sound gains up to about a bit and a quarter; tables of numbers in
// executables gain more, and are followed by code that audio does not suit.
constexpr double SoundLikeness = 1.5;
// Audio wins by this share at least (in 1/16) on bytes that look like sound,
// and the next parts that look like sound, up to BytesWithoutLzTrial, skip the
// LZ trial, their positions left out of the index; but at the levels that
// parse all sound as LZ too.
constexpr std::uint64_t ClearAudioWin = 14;
constexpr std::uint32_t BytesWithoutLzTrial = 3 * SegmentSize;

void PackPart(EntryPacker& p, std::uint32_t start, std::uint32_t end, double likeness) {
  EncoderState& s = p.state;
  const std::uint8_t* bytes = s.finder.buffer.data() + (start - s.finder.base);
  std::size_t count = end - start;
  bool audio_like = likeness > AudioTrialLikeness;
  bool sound_like = audio_like && likeness < SoundLikeness;
  bool try_lz = !sound_like || p.skip_lz_trials == 0;
  p.skip_lz_trials = sound_like && p.skip_lz_trials > count ? p.skip_lz_trials - static_cast<std::uint32_t>(count) : 0;
  Block lz;
  MatchHistory history = s.history;
  if (!try_lz) {
    SkipPositions(s.finder, end);
  } else if (p.settings.tree) {
    ParseOptimal(s.finder, history, s.costs, p.settings, start, end, lz.tokens);
  } else {
    ParseLazy(s.finder, history, s.costs, p.settings, start, end, lz.tokens);
  }
  CountTokens(lz.tokens.data(), lz.tokens.size(), lz.lz);

  if (audio_like) {
    std::uint64_t lz_bits = try_lz ? SizeAfterPending(p, lz) : ~std::uint64_t{0};
    std::uint64_t best_bits = lz_bits;
    Block best_audio;
    AudioState best_state{};
    static const int tries_fast[] = {1, 2, 4};
    static const int tries_all[] = {1, 2, 3, 4};
    const int* tries = p.settings.tree ? tries_all : tries_fast;
    int try_count = p.settings.tree ? 4 : 3;
    for (int t = 0; t < try_count; t++) {
      Block a;
      a.audio = true;
      a.channel_count = tries[t];
      AudioState trial = s.audio;
      a.start_channel = trial.channel >= a.channel_count ? 0 : trial.channel;
      a.deltas.resize(count);
      EncodeAudioBytes(trial, a.channel_count, bytes, count, a.deltas.data());
      CountAudio(a);
      std::uint64_t bits = SizeAfterPending(p, a);
      if (bits < best_bits) {
        best_bits = bits;
        best_audio = std::move(a);
        best_state = trial;
      }
    }
    if (best_audio.audio) {
      if (!p.settings.lz_on_all_sound && sound_like && try_lz && best_bits < lz_bits / 16 * ClearAudioWin)
        p.skip_lz_trials = BytesWithoutLzTrial;
      s.audio = best_state;
      AddBlock(p, std::move(best_audio));
      return;
    }
  }
  s.history = history;
  LzCounts priced = lz.lz;
  priced.main[MainTableSwitch]++;
  SetCostsFromCounts(s.costs, priced);
  AddLzPieces(p, lz);
}

// Sound is packed in parts of this size, each LZ or audio, whichever is
// smaller: speech pauses and fades pack far better as LZ, loud parts as audio.
// No match crosses a part, and each part starts a block: bytes whose
// differences gain more than sound's do (a short pattern over and over,
// arithmetic runs, tables of numbers) are weighed whole, for a run of them
// packs as LZ in matches of the longest length, and as 1 KB parts paid a
// broken match and a block for every part, several times the whole.
constexpr std::uint32_t AudioPartSize = 1u << 10;

void PackSegment(EntryPacker& p, std::uint32_t start, std::uint32_t end) {
  const std::uint8_t* bytes = p.state.finder.buffer.data() + (start - p.state.finder.base);
  double likeness = AudioLikeness(bytes, end - start);
  if (likeness <= AudioTrialLikeness || likeness >= SoundLikeness) {
    PackPart(p, start, end, likeness);
    return;
  }
  for (std::uint32_t from = start; from < end; from += AudioPartSize) {
    std::uint32_t to = std::min(end, from + AudioPartSize);
    PackPart(p, from, to, AudioLikeness(bytes + (from - start), to - from));
  }
}

}  // namespace

void ResetEncoder(EncoderState& state) {
  ResetFinder(state.finder);
  state.history = MatchHistory{};
  state.audio = AudioState{};
  SetDefaultCosts(state.costs);
  std::memset(state.prev_lengths, 0, sizeof state.prev_lengths);
  state.tables_in_force = false;
  state.audio_mode = false;
  state.channel_count = 1;
  state.write_channel = 0;
  std::memset(state.lz_lengths, 0, sizeof state.lz_lengths);
  std::memset(state.audio_lengths, 0, sizeof state.audio_lengths);
}

EntryPacker BeginEntry(EncoderState& state, int level, bool solid) {
  assert(!solid || state.tables_in_force);
  if (!solid) ResetEncoder(state);
  const LevelSettings& settings = SettingsOfLevel(level);
  ConfigureFinder(state.finder, settings);
  return EntryPacker{state, settings, {}, {}, false, 0, state.finder.end, solid, 0};
}

void FeedEntry(EntryPacker& p, const std::uint8_t* data, std::size_t size) {
  MatchFinder& f = p.state.finder;
  if (p.out.bytes.empty()) p.out.bytes.reserve(size / 2 + 64);
  p.fed += size;
  std::size_t appended = 0;
  for (;;) {
    // Keep a segment and a longest match of bytes ahead of the parse, and the
    // window behind it; a segment is parsed once they are there, the last
    // ones when the entry ends.
    while (appended < size && f.end - p.pos < SegmentSize + MaxMatchLength) {
      std::uint32_t unparsed = f.end - p.pos;
      std::uint32_t keep_from = p.pos >= WindowSize ? p.pos - WindowSize : 0;
      std::size_t n = AppendToFinder(f, data + appended, size - appended, keep_from);
      appended += n;
      p.pos = f.end - static_cast<std::uint32_t>(n) - unparsed;
    }
    if (f.end - p.pos < SegmentSize + MaxMatchLength) return;
    PackSegment(p, p.pos, p.pos + SegmentSize);
    p.pos += SegmentSize;
  }
}

std::vector<std::uint8_t> FinishEntry(EntryPacker& p) {
  MatchFinder& f = p.state.finder;
  if (p.fed == 0 && !p.solid) {
    // The decoder reads a table set before anything else, even for nothing.
    Block empty;
    AddBlock(p, std::move(empty));
  }
  while (f.end != p.pos) {
    std::uint32_t count = std::min(SegmentSize, f.end - p.pos);
    PackSegment(p, p.pos, p.pos + count);
    p.pos += count;
  }
  FlushPending(p);
  FlushBits(p.out);
  return std::move(p.out.bytes);
}

std::vector<std::uint8_t> CompressEntry(EncoderState& state, const std::uint8_t* data, std::size_t size, int level,
                                        bool solid) {
  EntryPacker p = BeginEntry(state, level, solid);
  FeedEntry(p, data, size);
  return FinishEntry(p);
}
