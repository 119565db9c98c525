// Every kind of symbol and of table set that the format has is one the
// compressor sends, where the data calls for it; the streams still decode.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "compress/compress.h"
#include "support/roundtrip.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies from a few fixed distances in turn, between random bytes: matches at
// the recent distances, every one of the four.
Bytes RecentDistanceData(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const std::uint32_t distances[4] = {24, 77, 300, 5000};
  Bytes out = roundtrip::RandomData(8192, seed);
  while (out.size() < size) {
    std::uint32_t d = distances[rng() % 4];
    std::size_t length = 6 + rng() % 30;
    for (std::size_t i = 0; i < length; i++) out.push_back(out[out.size() - d]);
    for (std::size_t i = 1 + rng() % 3; i > 0; i--) out.push_back(static_cast<std::uint8_t>(rng()));
  }
  out.resize(size);
  return out;
}

// Records of four random bytes and twelve bytes seen sixteen bytes before:
// the same match again and again.
Bytes SameMatchData(std::size_t size, std::uint32_t seed) {
  Bytes out = roundtrip::RandomData(16, seed);
  std::mt19937 rng(seed);
  while (out.size() < size) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<std::uint8_t>(rng()));
    for (int i = 0; i < 12; i++) out.push_back(out[out.size() - 16]);
  }
  out.resize(size);
  return out;
}

// Random letters from a to p: literals, and the odd short match.
Bytes Letters(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>('a' + rng() % 16);
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<Bytes> VariedChain() {
  return {
      roundtrip::TextData(200000, 1),
      RecentDistanceData(100000, 2),
      SameMatchData(30000, 3),
      roundtrip::RandomData(100000, 4),
      roundtrip::PcmData(60000, 16, 2, 5),
      roundtrip::PcmData(100000, 8, 1, 6),
      roundtrip::PcmData(60000, 16, 1, 7),
      roundtrip::PcmData(50000, 8, 3, 8),
      Concat({roundtrip::TextData(70000, 9), roundtrip::PcmData(40000, 16, 2, 10), roundtrip::TextData(70000, 11)}),
      roundtrip::BinaryData(200000, 12),
      roundtrip::TextData(100000, 13),
      // Small entries like the one before: the tables in force serve them for
      // less than a new set would cost.
      Letters(100000, 14),
      Letters(300, 15),
      Letters(300, 16),
  };
}

EncoderStats PackChain(int level) {
  EncoderStats stats{};
  EncoderState state;
  state.stats = &stats;
  std::vector<Bytes> chain = VariedChain();
  for (std::size_t i = 0; i < chain.size(); i++) {
    Bytes packed = CompressEntry(state, chain[i].data(), chain[i].size(), level, i > 0);
    EXPECT_TRUE(roundtrip::DecodeEntry(packed, chain[i].size(), i > 0) == chain[i]) << "entry " << i;
  }
  return stats;
}

std::uint64_t Sum(const std::uint64_t* counts, unsigned from, unsigned to) {
  std::uint64_t sum = 0;
  for (unsigned i = from; i <= to; i++) sum += counts[i];
  return sum;
}

class CompressKinds : public testing::TestWithParam<int> {};

TEST_P(CompressKinds, EveryKindIsSent) {
  int level = GetParam();
  EncoderStats s = PackChain(level);
  EXPECT_GT(Sum(s.main_symbols, 0, 255), 0u) << "literals";
  EXPECT_GT(s.main_symbols[RepeatLastMatch], 0u) << "repeat of the latest match";
  for (unsigned k = 0; k < 4; k++) EXPECT_GT(s.main_symbols[FirstRecentDistance + k], 0u) << "recent distance " << k;
  EXPECT_GT(Sum(s.main_symbols, FirstShortDistance, FirstShortDistance + 7), 0u) << "short matches";
  EXPECT_GT(s.main_symbols[MainTableSwitch], 0u) << "LZ table switch";
  EXPECT_GT(Sum(s.main_symbols, FirstLengthSlot, MainAlphabetSize - 1), 0u) << "new matches";
  EXPECT_GT(Sum(s.repeat_symbols, 0, RepeatAlphabetSize - 1), 0u);
  EXPECT_GT(s.audio_deltas, 0u);
  EXPECT_GT(s.audio_switches, 0u) << "audio table switch";
  EXPECT_GT(s.lz_sets, 0u);
  for (int channels : {1, 2, 4}) EXPECT_GT(s.audio_sets[channels], 0u) << channels << " channels";
  // Three channels are tried by the tree levels only.
  if (level >= 4) {
    EXPECT_GT(s.audio_sets[3], 0u) << "3 channels";
  }
  EXPECT_GT(s.sets_by_keep[0], 0u) << "sets against zeros";
  EXPECT_GT(s.sets_by_keep[1], 0u) << "sets against the previous lengths";
  for (unsigned code : {16u, 17u, 18u}) EXPECT_GT(s.code_length_codes[code], 0u) << "code-length code " << code;
  EXPECT_GT(s.kept_blocks, 0u) << "blocks sent with the tables in force";
}

INSTANTIATE_TEST_SUITE_P(Levels, CompressKinds, testing::Range(1, 6));

// Packs data as one entry, checks that it decodes to data, and tells what was sent.
EncoderStats PackEntry(const Bytes& data, int level) {
  EncoderStats stats{};
  EncoderState state;
  state.stats = &stats;
  Bytes packed = CompressEntry(state, data.data(), data.size(), level, false);
  EXPECT_TRUE(roundtrip::DecodeEntry(packed, data.size(), false) == data);
  return stats;
}

// Speech with pauses: the sound packs best as audio deltas, the silence
// between as LZ, so one entry switches between the kinds of table set.
TEST(CompressKindsWithinAnEntry, PausesInSoundAreSentAsLz) {
  Bytes speech;
  for (std::uint32_t k = 0; k < 8; k++) {
    Bytes sound = roundtrip::PcmData(6000, 16, 1, 20 + k);
    speech.insert(speech.end(), sound.begin(), sound.end());
    speech.insert(speech.end(), 6000, 0);
  }
  for (int level = 1; level <= 5; level++) {
    SCOPED_TRACE(level);
    EncoderStats stats = PackEntry(speech, level);
    EXPECT_GT(Sum(stats.audio_sets, 1, MaxAudioChannels), 0u);
    EXPECT_GT(stats.lz_sets, 0u);
  }
}

// Records that differ from an old one in one byte, each following a decoy:
// a nearer copy of the record's first half only.  The decoy is the cheaper
// way to the changed byte, but only the old record goes on after it, so the
// optimal parse must see the match, the literal and the repeated distance as
// one path: the old record's second half then costs a recent-distance code
// instead of a new distance.
Bytes RecordsChangedInOneByte(std::uint32_t count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  for (std::uint32_t i = 0; i < count; i++) {
    Bytes record = roundtrip::RandomData(40, seed + i);
    out.insert(out.end(), record.begin(), record.end());
    // Of varying length, so that no distance is a recent one already.
    Bytes filler = roundtrip::RandomData(2000 + rng() % 2000, seed + count + i);
    out.insert(out.end(), filler.begin(), filler.end());
    out.insert(out.end(), record.begin(), record.begin() + 20);  // the decoy
    for (int k = 0; k < 20; k++) out.push_back(static_cast<std::uint8_t>(rng()));
    record[20] ^= 0x5A;
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

TEST(CompressOptimalParse, RecordChangedInOneByteGoesOnAtTheSameDistance) {
  const std::uint32_t records = 200;
  Bytes data = RecordsChangedInOneByte(records, 40);
  for (int level : {4, 5}) {
    SCOPED_TRACE(level);
    EncoderStats stats = PackEntry(data, level);
    // One priced pass sends nearly every second half so (16 of 200 when the
    // parse looks a node at a time).  The later passes of level 5 price the
    // latest distance by how little the first pass used it, and drift to
    // new matches on this data: there only the stream is checked.
    if (level == 4) {
      EXPECT_GE(stats.main_symbols[FirstRecentDistance], records * 3 / 4);
    }
  }
}

}  // namespace
