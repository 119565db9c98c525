// Table sets: code lengths sent as code-length codes, against the previous
// set's lengths (keep bit 1) or against zeros (keep bit 0).
#include <algorithm>
#include <cstring>

#include "compress/compress.h"
#include "compress/huffman_encoder.h"

namespace {

// One code as it will be written. A plain code covers one position and has run 1, so adding up the
// runs always steps through the set.
struct CodeLengthOp {
  std::uint8_t code;
  std::uint8_t run;  // the run's length for 16 to 18
};

struct CodedSet {
  std::vector<CodeLengthOp> ops;
  std::uint8_t code_lengths[CodeLengthAlphabetSize];
  // The whole price, flags and code-length table too, so that two codings of one set compare
  // directly.
  std::uint64_t bits;  // header included
};

inline unsigned RunExtraBits(unsigned code) {
  return code == RepeatPrevious ? RepeatPreviousBits : code == ShortZeros ? ShortZerosBits : LongZerosBits;
}

// The cheapest sequence of codes for lengths against base, priced by
// code_cost (bits per code), by a shortest path from the end backwards.
void ChooseOps(const std::uint8_t* base, const std::uint8_t* lengths, int size, const std::uint32_t* code_cost,
               std::vector<CodeLengthOp>& ops) {
  // cost[i] is the cheapest price of positions i to size - 1; the extra entry, 0, stands for
  // nothing left to code.
  std::vector<std::uint32_t> cost(static_cast<std::size_t>(size) + 1, 0);
  std::vector<CodeLengthOp> choice(static_cast<std::size_t>(size));
  std::vector<int> zeros(static_cast<std::size_t>(size) + 1, 0), same(static_cast<std::size_t>(size) + 1, 0);
  for (int i = size - 1; i >= 0; i--) {
    // Zeros from i onwards: lengths 5 0 0 7 give 0 2 1 0.
    zeros[i] = lengths[i] == 0 ? zeros[i + 1] + 1 : 0;
    // How many positions from i on repeat the length just before i: 5 5 5 5 gives 0 3 2 1.
    // Position 0 has nothing before it and stays 0.
    same[i] = i > 0 && lengths[i] == lengths[i - 1] ? same[i + 1] + 1 : 0;
  }
  for (int i = size - 1; i >= 0; i--) {
    // The mask wraps a negative difference into the code range. Only plain codes depend on base;
    // runs are matched on the lengths themselves.
    unsigned code = (lengths[i] - base[i]) & CodeLengthMask;
    std::uint32_t best = code_cost[code] + cost[i + 1];
    CodeLengthOp op{static_cast<std::uint8_t>(code), 1};
    auto consider_runs = [&](unsigned run_code, int low, int high) {
      // The extra bits cost the same for every run length, so only the cost of what follows the
      // run varies. On a tie the earlier candidate stays.
      std::uint32_t fixed = code_cost[run_code] + RunExtraBits(run_code);
      for (int r = low; r <= high; r++)
        if (fixed + cost[i + r] < best) {
          best = fixed + cost[i + r];
          op = CodeLengthOp{static_cast<std::uint8_t>(run_code), static_cast<std::uint8_t>(r)};
        }
    };
    if (zeros[i] >= static_cast<int>(ShortZerosMinRun)) {
      consider_runs(ShortZeros, ShortZerosMinRun, std::min<int>(zeros[i], ShortZerosMaxRun));
      if (zeros[i] >= static_cast<int>(LongZerosMinRun))
        consider_runs(LongZeros, LongZerosMinRun, std::min<int>(zeros[i], LongZerosMaxRun));
    }
    // A repeat never opens a set: at its first position the decoder would
    // repeat a length of its own choosing.
    if (same[i] >= static_cast<int>(RepeatPreviousMinRun))
      consider_runs(RepeatPrevious, RepeatPreviousMinRun, std::min<int>(same[i], RepeatPreviousMaxRun));
    cost[i] = best;
    choice[i] = op;
  }
  ops.clear();
  // Stepping by run follows the cheapest path; choices made for positions inside a run are passed
  // over.
  for (int i = 0; i < size; i += choice[i].run) ops.push_back(choice[i]);
}

void CodeSet(const std::uint8_t* base, const std::uint8_t* lengths, int size, bool audio, CodedSet& set) {
  std::uint32_t code_cost[CodeLengthAlphabetSize];
  // A first guess that favours code 0, a length equal to its base, until real code lengths are
  // known.
  for (unsigned c = 0; c < CodeLengthAlphabetSize; c++) code_cost[c] = c == 0 ? 2 : 5;
  // Price, choose, and price again by the choice: twice is as good as more.
  for (int round = 0; round < 3; round++) {
    ChooseOps(base, lengths, size, code_cost, set.ops);
    std::uint32_t freqs[CodeLengthAlphabetSize] = {};
    for (const CodeLengthOp& op : set.ops) freqs[op.code]++;
    BuildCodeLengths(freqs, CodeLengthAlphabetSize, MaxCodeLength, set.code_lengths);
    // The last round stops before repricing, so ops, code_lengths and bits all describe the same
    // choice, and every code in ops has a length.
    if (round == 2) {
      set.bits = 1 + 1 + (audio ? ChannelCountBits : 0) + CodeLengthTableBits * CodeLengthAlphabetSize;
      for (const CodeLengthOp& op : set.ops)
        set.bits += set.code_lengths[op.code] + (op.code >= RepeatPrevious ? RunExtraBits(op.code) : 0);
      return;
    }
    // A code the last choice left unused has length 0, which would look free; 8 bits keeps it
    // possible but dear.
    for (unsigned c = 0; c < CodeLengthAlphabetSize; c++)
      code_cost[c] = set.code_lengths[c] != 0 ? set.code_lengths[c] : 8;
  }
}

const std::uint8_t zero_lengths[MaxSetSize] = {};

// Codes the set both ways; returns true when keeping the previous lengths as
// the base is the cheaper.
bool CodeBestSet(const std::uint8_t* prev_lengths, const std::uint8_t* lengths, int size, bool audio,
                 CodedSet& best) {
  CodeSet(zero_lengths, lengths, size, audio, best);
  CodedSet kept;
  CodeSet(prev_lengths, lengths, size, audio, kept);
  // On a tie the zero base wins.
  if (kept.bits >= best.bits) return false;
  best = std::move(kept);
  return true;
}

}  // namespace

std::uint64_t TableSetBits(const std::uint8_t* prev_lengths, const std::uint8_t* lengths, int size, bool audio) {
  CodedSet set;
  CodeBestSet(prev_lengths, lengths, size, audio, set);
  return set.bits;
}

// Needs no previous lengths and runs no search. The channel count field of an audio set is not
// counted.
std::uint64_t EstimateTableSetBits(const std::uint8_t* lengths, int size) {
  // About four bits per code, a dozen per run of zeros.
  std::uint64_t bits = 1 + 1 + CodeLengthTableBits * CodeLengthAlphabetSize;
  for (int i = 0; i < size;) {
    if (lengths[i] != 0) {
      bits += 4;
      i++;
      continue;
    }
    // A run past LongZerosMaxRun is split, each piece priced by itself.
    int run = 0;
    while (i < size && lengths[i] == 0 && run < static_cast<int>(LongZerosMaxRun)) i++, run++;
    bits += run < static_cast<int>(ShortZerosMinRun) ? 2 * static_cast<unsigned>(run) : 12;
  }
  return bits;
}

// prev_lengths is both read and replaced, so sets must be passed in the order they are written,
// and it must hold MaxSetSize entries.
void WriteCodeTables(BitWriter& out, std::uint8_t* prev_lengths, const std::uint8_t* lengths, bool audio,
                     int channel_count, EncoderStats* stats) {
  int size = audio ? static_cast<int>(AudioAlphabetSize) * channel_count : static_cast<int>(LzSetSize);
  CodedSet set;
  bool keep = CodeBestSet(prev_lengths, lengths, size, audio, set);
  WriteBits(out, audio ? 1 : 0, 1);
  WriteBits(out, keep ? 1 : 0, 1);
  if (audio) WriteBits(out, static_cast<std::uint32_t>(channel_count - 1), ChannelCountBits);
  for (unsigned c = 0; c < CodeLengthAlphabetSize; c++) WriteBits(out, set.code_lengths[c], CodeLengthTableBits);
  std::uint16_t codes[CodeLengthAlphabetSize];
  // The codes follow from the lengths just written, which is all a decoder needs to rebuild them.
  BuildCanonicalCodes(set.code_lengths, CodeLengthAlphabetSize, codes);
  for (const CodeLengthOp& op : set.ops) {
    WriteBits(out, codes[op.code], set.code_lengths[op.code]);
    // Runs are stored less their minimum, so the shortest is written as 0.
    if (op.code == RepeatPrevious) WriteBits(out, op.run - RepeatPreviousMinRun, RepeatPreviousBits);
    if (op.code == ShortZeros) WriteBits(out, op.run - ShortZerosMinRun, ShortZerosBits);
    if (op.code == LongZeros) WriteBits(out, op.run - LongZerosMinRun, LongZerosBits);
  }
  std::memcpy(prev_lengths, lengths, static_cast<std::size_t>(size));
  // Clearing the tail lets a larger set that follows a smaller one be coded against zeros there,
  // not against leftovers of an older set.
  std::memset(prev_lengths + size, 0, MaxSetSize - static_cast<std::size_t>(size));
  if (stats != nullptr) {
    if (audio)
      stats->audio_sets[channel_count]++;
    else
      stats->lz_sets++;
    stats->sets_by_keep[keep ? 1 : 0]++;
    for (const CodeLengthOp& op : set.ops) stats->code_length_codes[op.code]++;
  }
}
