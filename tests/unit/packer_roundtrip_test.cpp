// The compressor's streams decode, through the real decoder, to the bytes
// packed: every level, every kind of data, entries alone and in solid chains.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compress/compress.h"
#include "support/roundtrip.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct DataCase {
  const char* name;
  Bytes (*make)();
};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const DataCase data_cases[] = {
    {"Empty", [] { return Bytes{}; }},
    {"OneByte", [] { return Bytes{0x41}; }},
    {"TwoBytes", [] { return Bytes{0, 0}; }},
    {"Text", [] { return roundtrip::TextData(300000, 1); }},
    {"Random", [] { return roundtrip::RandomData(200000, 2); }},
    {"Runs", [] { return roundtrip::RunsData(300000, 3); }},
    {"Zeros", [] { return Bytes(500000, 0); }},
    {"Binary", [] { return roundtrip::BinaryData(300000, 4); }},
    {"Mono8", [] { return roundtrip::PcmData(150000, 8, 1, 5); }},
    {"Stereo16", [] { return roundtrip::PcmData(80000, 16, 2, 6); }},
    {"Mono16", [] { return roundtrip::PcmData(100000, 16, 1, 7); }},
    {"Mixed",
     [] {
       return Concat({roundtrip::TextData(70000, 8), roundtrip::PcmData(50000, 16, 2, 9), roundtrip::RandomData(9000, 10),
                      roundtrip::TextData(70000, 8), roundtrip::BinaryData(100000, 11)});
     }},
};

class CompressRoundTrip : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(CompressRoundTrip, DecodesToInput) {
  auto [level, index] = GetParam();
  const DataCase& c = data_cases[index];
  Bytes data = c.make();
  EncoderState state;
  Bytes packed = CompressEntry(state, data.data(), data.size(), level, false);
  Bytes unpacked = roundtrip::DecodeEntry(packed, data.size(), false);
  ASSERT_EQ(unpacked.size(), data.size());
  EXPECT_TRUE(unpacked == data);
}

INSTANTIATE_TEST_SUITE_P(AllLevels, CompressRoundTrip,
                         testing::Combine(testing::Range(1, 6), testing::Range(0, static_cast<int>(std::size(data_cases)))),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                           return std::string(data_cases[std::get<1>(info.param)].name) + "_Level" +
                                  std::to_string(std::get<0>(info.param));
                         });

}  // namespace

namespace {

using roundtrip::DecodeEntry;

// Packs entries as one solid chain (the first alone) and decodes them in turn.
void ExpectChainRoundTrips(const std::vector<Bytes>& entries, const std::vector<int>& levels) {
  EncoderState state;
  for (std::size_t i = 0; i < entries.size(); i++) {
    const Bytes& data = entries[i];
    int level = levels[i % levels.size()];
    Bytes packed = CompressEntry(state, data.data(), data.size(), level, i > 0);
    Bytes unpacked = DecodeEntry(packed, data.size(), i > 0);
    ASSERT_TRUE(unpacked == data) << "entry " << i << " of " << data.size() << " bytes at level " << level;
  }
}

std::vector<Bytes> SmallEntries(std::uint32_t seed) {
  std::vector<Bytes> entries;
  for (std::uint32_t i = 0; i < 60; i++) {
    switch ((seed + i) % 7) {
      case 0: entries.push_back(roundtrip::TextData(500 + i * 37, seed + i % 5)); break;
      case 1: entries.push_back(Bytes{}); break;
      case 2: entries.push_back(roundtrip::PcmData(2000 + i * 50, 16, 2, i)); break;
      case 3: entries.push_back(roundtrip::BinaryData(3000 + i * 11, seed + i % 3)); break;
      case 4: entries.push_back(Bytes(1 + i % 3, static_cast<std::uint8_t>(i))); break;
      case 5: entries.push_back(roundtrip::PcmData(3000, 8, 1, i)); break;
      default: entries.push_back(roundtrip::RandomData(100 + i, i)); break;
    }
  }
  return entries;
}

TEST(CompressSolid, ManySmallEntriesAtEachLevel) {
  for (int level = 1; level <= 5; level++) {
    SCOPED_TRACE(level);
    ExpectChainRoundTrips(SmallEntries(static_cast<std::uint32_t>(level)), {level});
  }
}

// Chains of entries of random kinds, sizes and levels, now and then broken by
// an entry packed afresh.
TEST(CompressSolid, RandomChains) {
  for (std::uint32_t seed = 1; seed <= 3; seed++) {
    std::mt19937 rng(seed);
    EncoderState state;
    for (int i = 0; i < 25; i++) {
      std::size_t size = rng() % 4 == 0 ? rng() % 64 : rng() % 150000;
      Bytes data;
      switch (rng() % 6) {
        case 0: data = roundtrip::TextData(size, rng()); break;
        case 1: data = roundtrip::RandomData(size, rng()); break;
        case 2: data = roundtrip::RunsData(size, rng()); break;
        case 3: data = roundtrip::BinaryData(size, rng()); break;
        case 4: data = roundtrip::PcmData(size / 4, 16, 2, rng()); break;
        default: data = roundtrip::PcmData(size, 8, 1 + static_cast<int>(rng() % 3), rng()); break;
      }
      int level = 1 + static_cast<int>(rng() % 5);
      bool solid = i > 0 && rng() % 5 != 0;
      Bytes packed = CompressEntry(state, data.data(), data.size(), level, solid);
      ASSERT_TRUE(DecodeEntry(packed, data.size(), solid) == data)
          << "seed " << seed << ", entry " << i << ": " << data.size() << " bytes at level " << level;
    }
  }
}

// The last position of an entry is indexed before the bytes after it exist;
// the next entry of the chain brings other bytes than the index assumed.
TEST(CompressSolid, IndexAtTheEndOfAnEntryIsCheckedAgainstTheNextEntry) {
  Bytes first = roundtrip::RandomData(1000, 91);
  first.push_back('Q');
  Bytes second = {'Z', 'Q', 0, 'Q', 0, 'Z'};
  Bytes tail = roundtrip::RandomData(1000, 92);
  second.insert(second.end(), tail.begin(), tail.end());
  for (int level = 1; level <= 5; level++) {
    SCOPED_TRACE(level);
    ExpectChainRoundTrips({first, second}, {level});
  }
}

TEST(CompressSolid, LevelsMayChangeAlongAChain) {
  ExpectChainRoundTrips(SmallEntries(9), {1, 5, 3, 4, 2});
}

TEST(CompressSolid, LaterEntriesMatchEarlierOnes) {
  // The same text twice in a chain: the second copy is almost free.
  Bytes text = roundtrip::TextData(200000, 21);
  EncoderState state;
  Bytes first = CompressEntry(state, text.data(), text.size(), 3, false);
  Bytes second = CompressEntry(state, text.data(), text.size(), 3, true);
  EXPECT_TRUE(DecodeEntry(first, text.size(), false) == text);
  EXPECT_TRUE(DecodeEntry(second, text.size(), true) == text);
  EXPECT_LT(second.size(), first.size() / 50);
}

TEST(CompressSolid, NonSolidEntryStartsAfresh) {
  // A chain, then an entry packed without the state: it decodes on its own.
  EncoderState state;
  Bytes a = roundtrip::TextData(50000, 31);
  Bytes packed_a = CompressEntry(state, a.data(), a.size(), 4, false);
  Bytes packed_b = CompressEntry(state, a.data(), a.size(), 4, true);
  Bytes packed_c = CompressEntry(state, a.data(), a.size(), 4, false);
  EXPECT_TRUE(DecodeEntry(packed_c, a.size(), false) == a);
  EXPECT_EQ(packed_c, packed_a);
  EXPECT_LT(packed_b.size(), packed_a.size());
}

// Bytes of which much lies a long way back: a random block seen again at
// distances up to almost the whole window, in a stream longer than the window.
Bytes FarRepeats() {
  Bytes block = roundtrip::RandomData(300000, 41);
  Bytes text = roundtrip::TextData(650000, 42);
  Bytes out = block;
  out.insert(out.end(), text.begin(), text.end());                 // block again at ~950 KB
  out.insert(out.end(), block.begin(), block.end());
  out.insert(out.end(), block.begin() + 1000, block.begin() + 9000);  // and at ~300 KB
  Bytes more = roundtrip::TextData(1500000, 43);
  out.insert(out.end(), more.begin(), more.end());
  out.insert(out.end(), text.begin(), text.begin() + 100000);        // beyond the window: no match
  return out;
}

// Prefixes of one pattern, each cut short by a different byte, then the whole
// pattern: at its start the match finder meets a longer match at every step.
TEST(CompressLarge, EverLongerMatchesAtOnePosition) {
  Bytes pattern = roundtrip::RandomData(300, 71);
  Bytes data;
  for (std::size_t k = 4; k < 280; k++) {
    data.insert(data.end(), pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(k));
    data.push_back(static_cast<std::uint8_t>(pattern[k] ^ 0x55));
  }
  data.insert(data.end(), pattern.begin(), pattern.end());
  for (int level = 1; level <= 5; level++) {
    SCOPED_TRACE(level);
    EncoderState state;
    Bytes packed = CompressEntry(state, data.data(), data.size(), level, false);
    EXPECT_TRUE(DecodeEntry(packed, data.size(), false) == data);
  }
}

TEST(CompressLarge, InputLongerThanTheWindow) {
  Bytes data = FarRepeats();
  ASSERT_GT(data.size(), 2u << 20);
  for (int level : {1, 3, 5}) {
    SCOPED_TRACE(level);
    EncoderState state;
    Bytes packed = CompressEntry(state, data.data(), data.size(), level, false);
    EXPECT_TRUE(DecodeEntry(packed, data.size(), false) == data);
    // The second copy of the random block costs next to nothing.
    EXPECT_LT(packed.size(), data.size() / 3);
  }
}

// Files are packed as they are read, in pieces of whatever size a read
// returns: the stream must be the one made of the whole entry at once, so
// that an archive does not depend on how its files were read.
TEST(CompressLarge, PiecesFedAsReadMakeTheSameStream) {
  // Past 5 MB the finder slides its bytes down while pieces still come in.
  Bytes big = Concat({FarRepeats(), roundtrip::PcmData(60000, 16, 2, 44), roundtrip::TextData(1200000, 45)});
  Bytes small = Concat({roundtrip::TextData(150000, 46), roundtrip::PcmData(30000, 16, 2, 47)});
  Bytes next = roundtrip::TextData(90000, 48);
  const struct {
    int level;
    const Bytes& data;
  } cases[] = {{3, big}, {5, small}};
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{65536 + 259}, std::size_t{7777}}) {
      SCOPED_TRACE(testing::Message() << "level " << c.level << ", pieces of " << piece);
      EncoderState whole, fed;
      Bytes expected = CompressEntry(whole, c.data.data(), c.data.size(), c.level, false);
      Bytes expected_next = CompressEntry(whole, next.data(), next.size(), c.level, true);
      EntryPacker p = BeginEntry(fed, c.level, false);
      for (std::size_t at = 0; at < c.data.size(); at += piece)
        FeedEntry(p, c.data.data() + at, std::min(piece, c.data.size() - at));
      EXPECT_TRUE(FinishEntry(p) == expected);
      // The chain goes on from the same state.
      EXPECT_TRUE(CompressEntry(fed, next.data(), next.size(), c.level, true) == expected_next);
    }
  }
}

TEST(CompressLarge, SolidChainLongerThanTheWindow) {
  std::vector<Bytes> entries;
  for (std::uint32_t i = 0; i < 12; i++) entries.push_back(roundtrip::TextData(300000 + i * 1000, 50 + i % 3));
  ExpectChainRoundTrips(entries, {2, 4});
}

// Along a chain of gigabytes the match finder moves its positions down; here
// it does so every few megabytes.
TEST(CompressLarge, PositionsMoveDownAlongALongChain) {
  for (int level : {3, 5}) {
    SCOPED_TRACE(level);
    EncoderState state;
    state.finder.rebase_above = 3u << 20;
    Bytes text = roundtrip::TextData(700000, 81);
    Bytes mixed = Concat({roundtrip::BinaryData(400000, 82), text});
    for (int i = 0; i < 10; i++) {
      const Bytes& data = i % 2 == 0 ? text : mixed;
      Bytes packed = CompressEntry(state, data.data(), data.size(), level, i > 0);
      ASSERT_TRUE(DecodeEntry(packed, data.size(), i > 0) == data) << "entry " << i;
      // The text entries find the text that ended the entry before.
      if (i > 0 && i % 2 == 0) {
        EXPECT_LT(packed.size(), 20000u) << "entry " << i;
      }
    }
  }
}

// Padding after a stream (as a cipher's block size adds) is zero bytes; the
// decoder then looks for a table switch there at the end of the entry, and
// must not find one, or the next solid entry would decode with a set read
// from the padding.
TEST(CompressSolid, ZeroPaddingAfterAStreamIsNoTableSwitch) {
  const std::vector<Bytes> firsts = {Bytes{}, Bytes{7}, roundtrip::TextData(3000, 61), roundtrip::PcmData(4000, 16, 2, 62),
                                     Bytes(3, 0)};
  Bytes next = roundtrip::TextData(5000, 63);
  for (int level = 1; level <= 5; level++) {
    for (const Bytes& first : firsts) {
      SCOPED_TRACE(testing::Message() << "level " << level << ", first entry of " << first.size() << " bytes");
      EncoderState state;
      Bytes packed = CompressEntry(state, first.data(), first.size(), level, false);
      packed.insert(packed.end(), 15, 0);
      ASSERT_TRUE(DecodeEntry(packed, first.size(), false) == first);
      Bytes packed_next = CompressEntry(state, next.data(), next.size(), level, true);
      EXPECT_TRUE(DecodeEntry(packed_next, next.size(), true) == next);
    }
  }
}

}  // namespace
