// The LZ decoder on hand-made streams: what a round trip through the packer
// cannot show (symbols the packer may never send, damaged streams, the edges
// of table sets and of entries).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/bit_writer_for_tests.h"
#include "support/unpack_harness_for_tests.h"
#include "unpack/decoder.h"

namespace {

using kivtest::Decoder;
using kivtest::EveryAudioSymbolLengths;
using kivtest::EveryLzSymbolLengths;
using kivtest::StreamWriter;
using kivtest::Unpack;
using Bytes = std::vector<std::uint8_t>;

// Slots of the format, for writing matches.
constexpr unsigned kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                      24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr unsigned kLengthExtra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr unsigned kDistExtra[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                     7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                     15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

// Writes value (a length before the bonuses, less 3 for a new match or 2 for a
// recent distance) as a length slot and its extra bits; returns the slot.
unsigned PutLengthSlot(StreamWriter& w, unsigned value, bool main_symbol) {
  unsigned slot = 27;
  while (kLengthBase[slot] > value) slot--;
  if (main_symbol)
    w.Main(270 + slot);
  else
    w.Repeat(slot);
  w.Raw(value - kLengthBase[slot], kLengthExtra[slot]);
  return slot;
}

// A new match: coded length (3 to 258, before the bonuses) and distance.
void PutNewMatch(StreamWriter& w, unsigned coded_length, std::uint32_t distance) {
  PutLengthSlot(w, coded_length - 3, true);
  std::uint32_t base = 0;
  unsigned slot = 0;
  while (slot < 47 && base + (1u << kDistExtra[slot]) <= distance - 1) base += 1u << kDistExtra[slot++];
  w.Distance(slot);
  w.Raw(distance - 1 - base, kDistExtra[slot]);
}

// A match at the k-th latest distance (k from 1 to 4), coded length 2 to 257.
void PutRecentMatch(StreamWriter& w, unsigned k, unsigned coded_length) {
  w.Main(256 + k);
  PutLengthSlot(w, coded_length - 2, false);
}

void PutLiterals(StreamWriter& w, const std::string& text) {
  for (unsigned char c : text) w.Main(c);
}

StreamWriter LzStream() {
  StreamWriter w;
  w.TableSet(EveryLzSymbolLengths(), false, false);
  return w;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Zeros(std::size_t n) { return Bytes(n, 0); }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Where two byte strings first differ, for a short failure message.
std::string FirstDifference(const Bytes& got, const Bytes& expected) {
  std::size_t i = 0;
  while (i < got.size() && i < expected.size() && got[i] == expected[i]) i++;
  if (i == got.size() && i == expected.size()) return "same";
  std::string near;
  for (std::size_t k = i; k < got.size() && k < i + 8; k++) near += std::to_string(got[k]) + " ";
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) +
         ", first difference at " + std::to_string(i) + ": " + near;
}

// Both decoders, from the same starting state, must give these bytes.
void ExpectUnpacks(const Bytes& stream, std::int32_t size, bool solid, const Bytes& expected,
                   const char* what = "") {
  kivtest::DecoderSnapshot before = kivtest::TakeSnapshot();
  Bytes reference = Unpack(stream, size, solid, Decoder::Reference).bytes;
  EXPECT_EQ(FirstDifference(reference, expected), "same") << what << " (reference)";
  kivtest::RestoreSnapshot(before);
  Bytes fast = Unpack(stream, size, solid, Decoder::Fast).bytes;
  EXPECT_EQ(FirstDifference(fast, expected), "same") << what << " (fast)";
}

TEST(UnpackLz, LiteralsAndAMatchPastTheExpectedSize) {
  StreamWriter w = LzStream();
  PutLiterals(w, "ab");
  PutNewMatch(w, 10, 1);  // ten copies of the byte before; passes the size of 5, all written
  ExpectUnpacks(w.Finish(), 5, false, Text("abbbbbbbbbbb"));
}

// A non-solid entry starts from a zero window, so matches before its first
// byte copy zeros; the produced length shows the bonus.
struct BonusCase {
  const char* name;
  bool recent;
  std::uint32_t distance;
  unsigned coded_length;
  unsigned expected_length;
};

TEST(UnpackLz, LongDistancesAddToTheLength) {
  const std::vector<BonusCase> cases = {
      {"new, 0x1FFF", false, 0x1FFF, 3, 3},       {"new, 0x2000", false, 0x2000, 3, 4},
      {"new, 0x3FFFF", false, 0x3FFFF, 3, 4},     {"new, 0x40000", false, 0x40000, 3, 5},
      {"new, 0x101", false, 0x101, 3, 3},         {"new, whole window", false, 0x100000, 3, 5},
      {"recent, 0x100", true, 0x100, 2, 2},       {"recent, 0x101", true, 0x101, 2, 3},
      {"recent, 0x2000", true, 0x2000, 2, 4},     {"recent, 0x40000", true, 0x40000, 2, 5},
  };
  for (const BonusCase& c : cases) {
    StreamWriter w = LzStream();
    unsigned first = 3;  // the new match that puts the distance in the history
    PutNewMatch(w, first, c.distance);
    unsigned first_length = first + (c.distance >= 0x2000) + (c.distance >= 0x40000);
    if (c.recent) PutRecentMatch(w, 1, c.coded_length);
    PutLiterals(w, "Z");
    Bytes expected =
        c.recent ? Zeros(first_length + c.expected_length) + Text("Z") : Zeros(c.expected_length) + Text("Z");
    ExpectUnpacks(w.Finish(), static_cast<std::int32_t>(expected.size()), false, expected, c.name);
  }
}

// Symbol 256 repeats the latest match; right after a reset that is a match of
// length 0 at distance 0, which produces nothing.  Every match, repeats
// included, enters the ring of recent distances.
TEST(UnpackLz, RepeatsOfTheLatestMatchAndOfRecentDistances) {
  StreamWriter w = LzStream();
  w.Main(256);              // nothing; ring: 0
  PutLiterals(w, "abcdef");
  PutNewMatch(w, 3, 6);     // "abc"; ring: 0 6
  PutNewMatch(w, 3, 2);     // "bcb", overlapping; ring: 0 6 2
  w.Main(256);              // "cbc"; ring: 0 6 2 2
  PutRecentMatch(w, 3, 2);  // the third latest distance, 6: "bc"; ring: 6 6 2 2
  w.Main(261);              // short distance slot 0: 1 + 2 extra bits
  w.Raw(3, 2);              // distance 4, length 2: "bc"
  const Bytes expected = Text("abcdef" "abc" "bcb" "cbc" "bc" "bc");
  ExpectUnpacks(w.Finish(), static_cast<std::int32_t>(expected.size()), false, expected);
}

// A recent distance never set is 0: each byte is copied onto itself, so the
// output shows what the window held there (zeros after a reset), and 0 earns
// no bonus.
TEST(UnpackLz, RecentDistanceNeverSetCopiesTheWindowOntoItself) {
  for (unsigned k = 1; k <= 4; k++) {
    StreamWriter w = LzStream();
    PutLiterals(w, "xy");
    PutRecentMatch(w, k, 4);
    PutLiterals(w, "z");
    ExpectUnpacks(w.Finish(), 7, false, Text("xy") + Zeros(4) + Text("z"));
  }
}

// Code-length runs that would pass the end of the set stop there; the bits
// after them are the first symbols.
struct RunCutCase {
  const char* name;
  unsigned code;
  unsigned extra;
  unsigned extra_bits;
  unsigned plain;  // lengths sent one by one before the run
};

TEST(UnpackLz, CodeLengthRunsAreCutAtTheEndOfTheSet) {
  // Lengths: main symbols 8 or 9 bits, distances 6, then the repeat lengths:
  // the last 28 positions, all 5 or all 0.
  const std::vector<RunCutCase> cases = {
      {"16 past the end", 16, 3, 2, 372},  // two positions left, a run of 6
      {"17 past the end", 17, 7, 3, 370},  // four left, a run of 10
      {"18 past the end", 18, 127, 7, 360},  // 14 left, a run of 138
  };
  for (const RunCutCase& c : cases) {
    std::vector<std::uint8_t> lengths = EveryLzSymbolLengths();
    if (c.code != 16)
      for (unsigned i = 346; i < 374; i++) lengths[i] = 0;
    StreamWriter w;
    w.Raw(0, 1);
    w.Raw(0, 1);
    for (unsigned i = 0; i < 19; i++) w.Raw(5, 4);
    w.code_length = kivtest::MakeCanonicalCode(std::vector<std::uint8_t>(19, 5));
    for (unsigned i = 0; i < c.plain; i++) kivtest::PutSymbol(w.bits, w.code_length, lengths[i]);
    kivtest::PutSymbol(w.bits, w.code_length, c.code);
    w.Raw(c.extra, c.extra_bits);
    w.main = kivtest::MakeCanonicalCode({lengths.begin(), lengths.begin() + 298});
    w.distance = kivtest::MakeCanonicalCode({lengths.begin() + 298, lengths.begin() + 346});
    PutLiterals(w, "run");
    PutNewMatch(w, 3, 3);
    ExpectUnpacks(w.Finish(), 6, false, Text("runrun"), c.name);
  }
}

// A code 16 at the first position repeats 0, not the previous set's length
// there (8): symbols 0 to 2 have no code afterwards.
TEST(UnpackLz, RunOfTheLengthBeforeAtTheFirstPositionRepeatsZero) {
  StreamWriter w = LzStream();
  w.Main(269);
  std::vector<std::uint8_t> lengths = EveryLzSymbolLengths();
  for (unsigned i = 0; i < 3; i++) lengths[i] = 0;
  w.Raw(0, 1);
  w.Raw(1, 1);  // keep
  for (unsigned i = 0; i < 19; i++) w.Raw(5, 4);
  w.code_length = kivtest::MakeCanonicalCode(std::vector<std::uint8_t>(19, 5));
  kivtest::PutSymbol(w.bits, w.code_length, 16);
  w.Raw(0, 2);  // three times
  for (unsigned i = 3; i < 374; i++) kivtest::PutSymbol(w.bits, w.code_length, (lengths[i] - w.prev_lengths[i]) & 15);
  w.main = kivtest::MakeCanonicalCode({lengths.begin(), lengths.begin() + 298});
  PutLiterals(w, "\x03\x04");
  ExpectUnpacks(w.Finish(), 2, false, Bytes{3, 4});
}

// The keep bit codes lengths against the previous set whatever its kind:
// an audio set against an LZ set, then an LZ set against the audio set.
// Positions past an LZ set's 374 count as 0 for the audio set after it.
TEST(UnpackLz, KeepBitCodesAgainstASetOfTheOtherKind) {
  StreamWriter w;
  w.TableSet(EveryLzSymbolLengths(), false, false);
  PutLiterals(w, "x");
  w.Main(269);
  // The audio lengths differ from the LZ set's at many positions (8 against 9
  // bits from symbol 214 on, and against 6 and 5 bits beyond 298).
  w.TableSet(EveryAudioSymbolLengths(2), true, true, StreamWriter::Runs::None, 2);
  w.Audio(0, 1);  // 255: from a zero state the prediction is 0
  w.Audio(1, 2);  // 254: channel 1 starts from zero too; its w4 is 0
  w.Audio(0, 256);
  std::vector<std::uint8_t> lz = EveryLzSymbolLengths();
  std::swap(lz[0], lz[297]);
  w.TableSet(lz, false, true);
  PutLiterals(w, "y");
  ExpectUnpacks(w.Finish(), 4, false, Bytes{'x', 255, 254, 'y'});
}

// A set with fewer channels than the current channel sends the next byte to
// channel 0; channels keep their predictor records across sets.
TEST(UnpackLz, FewerChannelsThanTheCurrentChannelRestartAtChannelZero) {
  StreamWriter w;
  w.TableSet(EveryAudioSymbolLengths(3), true, false, StreamWriter::Runs::Use, 3);
  w.Audio(0, 1);  // channel 0: 255
  w.Audio(1, 3);  // channel 1: 253; the next byte would be channel 2's
  w.Audio(2, 256);
  w.TableSet(EveryAudioSymbolLengths(2), true, false, StreamWriter::Runs::Use, 2);
  w.Audio(0, 0);  // channel 0 again: predicts its own last byte, 255
  w.Audio(1, 0);  // channel 1: 253
  ExpectUnpacks(w.Finish(), 4, false, Bytes{255, 253, 255, 253});
}

// A table set that the stream sends after an entry's last byte serves the
// next, solid, entry; it is taken only when five or more bytes are buffered
// and the symbol read there is the table switch of the mode in force.
struct EndSwitchCase {
  const char* name;
  bool audio;
  bool switch_sent;
};

TEST(UnpackLz, TableSetAfterTheLastByteServesTheNextSolidEntry) {
  for (const EndSwitchCase& c : std::vector<EndSwitchCase>{
           {"LZ, switch", false, true}, {"audio, switch", true, true}, {"LZ, no switch", false, false}}) {
    std::vector<std::uint8_t> first = c.audio ? EveryAudioSymbolLengths(1) : EveryLzSymbolLengths();
    std::vector<std::uint8_t> second = EveryLzSymbolLengths();
    std::swap(second['A'], second[270]);  // 'A' gets a 9-bit code
    std::swap(second['B'], second[271]);
    StreamWriter w;
    w.TableSet(first, c.audio, false, StreamWriter::Runs::Use, 1);
    if (c.audio) {
      w.Audio(0, 0);
      w.Audio(0, 256);
    } else {
      PutLiterals(w, "a");
      w.Main(c.switch_sent ? 269 : 'q');
    }
    w.TableSet(second, false, true);
    Bytes entry1 = w.Finish(8);
    StreamWriter next;
    next.main = kivtest::MakeCanonicalCode({second.begin(), second.begin() + 298});
    if (!c.switch_sent) next.main = kivtest::MakeCanonicalCode({first.begin(), first.begin() + 298});
    PutLiterals(next, "AB");
    Bytes entry2 = next.Finish(8);

    kivtest::DecoderSnapshot before = kivtest::TakeSnapshot();
    for (Decoder d : {Decoder::Reference, Decoder::Fast}) {
      kivtest::RestoreSnapshot(before);
      EXPECT_EQ(Unpack(entry1, 1, false, d).bytes.size(), 1u) << c.name;
      EXPECT_EQ(Unpack(entry2, 2, true, d).bytes, Text("AB")) << c.name;
    }
  }
}

// With fewer than five bytes after the last symbol no table set is looked for.
TEST(UnpackLz, NoEndSwitchWithFewerThanFiveBytesLeft) {
  StreamWriter w = LzStream();
  PutLiterals(w, "a");
  w.Main(269);  // 9 bits: with the rest, under five bytes after "a"
  Bytes entry1 = w.Finish();
  StreamWriter solid;
  solid.main = w.main;
  PutLiterals(solid, "bc");
  ExpectUnpacks(entry1, 1, false, Text("a"));
  ExpectUnpacks(solid.Finish(), 2, true, Text("bc"));
}

// The end test reads a symbol only with five or more bytes buffered from
// the position after the last byte; a symbol that is no switch is consumed
// without effect.
TEST(UnpackLz, EndTestNeedsFiveBufferedBytes) {
  for (unsigned left : {4u, 5u}) {
    StreamWriter w = LzStream();
    PutLiterals(w, "a");
    std::uint64_t end = w.bits.BitCount();
    PutLiterals(w, "q");  // an 8-bit code
    Bytes stream = w.Finish();
    stream.resize(end / 8 + left, 0);
    for (Decoder d : {Decoder::Reference, Decoder::Fast}) {
      kivtest::Unpacked out = Unpack(stream, 1, false, d);
      EXPECT_EQ(out.bytes, Text("a"));
      std::uint64_t expected = left < 5 ? end : end + 8;
      EXPECT_EQ(out.byte_pos * 8 + out.bit_pos, expected) << left << " bytes left";
    }
  }
}

// An entry of size 0 still reads its table set; a solid entry after it uses it.
TEST(UnpackLz, EmptyEntryReadsItsTableSet) {
  std::vector<std::uint8_t> lengths = EveryLzSymbolLengths();
  std::swap(lengths['k'], lengths[297]);
  StreamWriter w;
  w.TableSet(lengths, false, false, StreamWriter::Runs::Use);
  ExpectUnpacks(w.Finish(), 0, false, Bytes{});
  StreamWriter solid;
  solid.main = w.main;
  PutLiterals(solid, "kk");
  ExpectUnpacks(solid.Finish(), 2, true, Text("kk"));
}

// Solid entries continue the window and the history: a match of the second
// entry reaches into the first.
TEST(UnpackLz, SolidEntryContinuesWindowAndHistory) {
  StreamWriter w = LzStream();
  PutLiterals(w, "hello");
  PutNewMatch(w, 3, 5);
  ExpectUnpacks(w.Finish(), 8, false, Text("hellohel"));
  StreamWriter solid;
  solid.main = w.main;
  solid.repeat = w.repeat;
  solid.distance = w.distance;
  PutRecentMatch(solid, 1, 4);  // distance 5 again
  ExpectUnpacks(solid.Finish(), 4, true, Text("lohe"));
}

// A non-solid entry starts from a zero window, whatever earlier entries left
// in it: matches that reach before its first byte copy zeros, from the head of
// the window or from its far end.
struct FreshWindowCase {
  const char* name;
  unsigned written;        // bytes of 'y' the entry writes first: one literal and matches of 3 at distance 1
  std::uint32_t distance;  // then a match of 10 at this distance; 0: at a recent distance never set
};

TEST(UnpackLz, NonSolidEntryStartsFromAZeroWindow) {
  const std::vector<FreshWindowCase> cases = {
      {"from the far end", 10, 1000},
      {"from the head", 10, WindowSize - 1000},
      {"the whole window back", 10, WindowSize},
      {"past the head", 40000, 45000},
      {"a recent distance never set", 10, 0},
  };
  for (const FreshWindowCase& c : cases) {
    // An entry that leaves 'x' everywhere in the window.
    StreamWriter full = LzStream();
    PutLiterals(full, "x");
    unsigned n = 1;
    for (; n < WindowSize + 300; n += 258) PutNewMatch(full, 258, 1);
    ExpectUnpacks(full.Finish(), static_cast<std::int32_t>(n), false, Bytes(n, 'x'), c.name);

    StreamWriter w = LzStream();
    PutLiterals(w, "y");
    unsigned written = 1;
    for (; written < c.written; written += 3) PutNewMatch(w, 3, 1);
    if (c.distance == 0)
      PutRecentMatch(w, 4, 10);  // three matches so far: the fourth latest was never set
    else
      PutNewMatch(w, 10 - (c.distance >= 0x2000) - (c.distance >= 0x40000), c.distance);
    ExpectUnpacks(w.Finish(), static_cast<std::int32_t>(written + 10), false, Bytes(written, 'y') + Zeros(10),
                  c.name);
  }
}

// The stored-entry copy borrows the head of the window between entries; a
// solid entry after it that reads there sees those bytes, as over a window
// cleared at the reset.
TEST(UnpackLz, BytesLeftInTheHeadBetweenSolidEntriesStayVisible) {
  StreamWriter w = LzStream();
  PutLiterals(w, "ab");
  ExpectUnpacks(w.Finish(), 2, false, Text("ab"));
  std::memcpy(kivtest::Buffers().window.data() + 2, "stored", 6);
  StreamWriter solid;
  solid.main = w.main;
  solid.distance = w.distance;
  PutNewMatch(solid, 4, WindowSize);  // 6 long with its bonus: the positions about to be written, "stored"
  PutNewMatch(solid, 4, 8);           // then back over "ab" and "st"
  ExpectUnpacks(solid.Finish(), 10, true, Text("storedabst"));
}

// Damaged and random streams end by themselves, with bounded output: the
// decoder stops once it has read past the packed bytes, and every step reads
// at least one bit.
TEST(UnpackLz, DamagedStreamsEndWithBoundedOutput) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; round++) {
    Bytes stream(rng() % 3000);
    for (auto& b : stream) b = static_cast<std::uint8_t>(rng());
    if (round % 3 == 0) {  // a valid start, then damage
      StreamWriter w = LzStream();
      for (int i = 0; i < 200; i++) PutNewMatch(w, 3 + rng() % 200, 1 + rng() % 5000);
      stream = w.Finish();
      stream.resize(stream.size() / 2);
      stream[rng() % stream.size()] ^= 0x10;
    }
    const std::int32_t huge = 0x7FFFFFF0;
    for (Decoder d : {Decoder::Fast, Decoder::Reference}) {
      kivtest::Unpacked out = Unpack(stream, huge, (round & 1) != 0, d);
      std::uint64_t steps_bound = (stream.size() + 32) * 8 + 1;
      EXPECT_LE(out.bytes.size(), steps_bound * 260) << round;
      EXPECT_GE(out.unpacked_left, 0) << "a damaged stream should stop early, not finish";
    }
  }
}

// A valid stream whose expected size is larger than what it holds stops at its
// end instead of decoding stale input up to the size.
TEST(UnpackLz, TruncatedStreamStopsAtTheEndOfItsInput) {
  StreamWriter w = LzStream();
  std::string text(1000, 'q');
  for (std::size_t i = 0; i < text.size(); i++) text[i] = static_cast<char>('a' + i % 26);
  PutLiterals(w, text);
  Bytes stream = w.Finish();
  kivtest::Unpacked out = Unpack(stream, 1 << 20, false);
  ASSERT_GE(out.bytes.size(), text.size());
  EXPECT_LE(out.bytes.size(), text.size() + 260);
  EXPECT_EQ(Bytes(out.bytes.begin(), out.bytes.begin() + 1000), Text(text));
}

}  // namespace
