// The fast decoding loop against the plain one: from the same state, on the
// same stream, both must produce the same bytes, stop at the same input
// position and leave the same decoder state, valid stream or not.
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
using kivtest::StreamWriter;
using Bytes = std::vector<std::uint8_t>;

// Writes plausible streams: table sets of every kind (complete codes with long
// codes, incomplete and damaged lengths, audio sets of 1 to 4 channels), then
// symbols drawn from the codes in force with random extra bits.  The writer
// follows the mode and channel it has sent; once damaged lengths make the
// decoder read something else, the rest is simply other bits.
struct RandomStream {
  std::mt19937& rng;
  StreamWriter w;
  bool audio = false;
  unsigned channels = 1;
  unsigned channel = 0;
  std::uint64_t produced = 0;  // bytes the writer meant to produce
  int long_matches = 0;        // percent of new matches sent with long lengths

  explicit RandomStream(std::mt19937& r) : rng(r) {}

  unsigned Below(unsigned n) { return static_cast<unsigned>(rng() % n); }

  std::vector<std::uint8_t> Lengths(unsigned n) {
    switch (Below(6)) {
      case 0: {  // damaged: any lengths
        std::vector<std::uint8_t> l(n);
        for (auto& x : l) x = static_cast<std::uint8_t>(Below(16));
        return l;
      }
      case 1: {  // incomplete
        auto l = kivtest::RandomCompleteLengths(rng, n, 2 + Below(n - 1));
        for (auto& x : l)
          if (Below(4) == 0) x = 0;
        return l;
      }
      default:
        return kivtest::RandomCompleteLengths(rng, n, 2 + Below(n - 1));
    }
  }

  void TableSet() {
    bool keep = Below(2) != 0;
    auto runs = Below(2) ? StreamWriter::Runs::Use : StreamWriter::Runs::None;
    if (Below(4) == 0) {
      audio = true;
      channels = 1 + Below(4);
      if (channel >= channels) channel = 0;
      std::vector<std::uint8_t> l;
      for (unsigned k = 0; k < channels; k++) {
        auto part = Lengths(257);
        l.insert(l.end(), part.begin(), part.end());
      }
      w.TableSet(l, true, keep, runs, channels);
    } else {
      audio = false;
      std::vector<std::uint8_t> l = Lengths(298);
      auto d = Lengths(48);
      auto r = Lengths(28);
      l.insert(l.end(), d.begin(), d.end());
      l.insert(l.end(), r.begin(), r.end());
      w.TableSet(l, false, keep, runs);
    }
  }

  // A symbol of the code, chosen among those that have one; random bits when
  // the code has none.
  void Symbol(const kivtest::CanonicalCode& code, unsigned symbol) {
    if (code.lengths.empty()) return w.Raw(rng() & 0x7FFF, 15);
    unsigned n = static_cast<unsigned>(code.lengths.size());
    for (unsigned tries = 0; code.lengths[symbol] == 0 && tries < 2 * n; tries++) symbol = Below(n);
    if (code.lengths[symbol] == 0) return w.Raw(rng() & 0x7FFF, 15);
    kivtest::PutSymbol(w.bits, code, symbol);
  }

  // An entry starts its own bit stream; a non-solid one also starts from
  // zero previous lengths and channel 0, and with a table set.
  void StartEntry(bool solid) {
    w.bits = kivtest::BitWriter{};
    produced = 0;
    if (solid) return;
    w.prev_lengths.fill(0);
    channel = 0;
    TableSet();
  }

  // A table switch: inside an entry, or after its last byte for the next one.
  void Switch() {
    if (audio)
      Symbol(w.audio[channel], 256);
    else
      Symbol(w.main, 269);
    TableSet();
  }

  void Step() {
    if (audio) {
      if (Below(300) == 0) {
        Symbol(w.audio[channel], 256);
        TableSet();
        return;
      }
      Symbol(w.audio[channel], Below(256));
      channel = (channel + 1) % channels;
      produced++;
      return;
    }
    unsigned pick = Below(100);
    if (pick < 40) {
      Symbol(w.main, Below(256));
      produced++;
    } else if (pick < 75) {
      unsigned slot = static_cast<int>(Below(100)) < long_matches ? 24 + Below(4) : Below(28);
      Symbol(w.main, 270 + slot);
      w.Raw(rng() & 31, slot < 8 ? 0 : (slot - 4) / 4);
      unsigned d = Below(3) == 0 ? Below(48) : Below(20);
      Symbol(w.distance, d);
      w.Raw(rng() & 0xFFFF, d < 4 ? 0 : d < 36 ? (d - 2) / 2 : 16);
      produced += 3 + slot * 4;
    } else if (pick < 85) {
      unsigned k = 1 + Below(4);
      Symbol(w.main, 256 + k);
      unsigned r = Below(28);
      Symbol(w.repeat, r);
      w.Raw(rng() & 31, r < 8 ? 0 : (r - 4) / 4);
      produced += 2 + r * 4;
    } else if (pick < 95) {
      unsigned slot = Below(8);
      Symbol(w.main, 261 + slot);
      w.Raw(rng() & 63, slot < 2 ? 2 : slot < 5 ? slot + 1 : 6);
      produced += 2;
    } else if (pick < 98) {
      Symbol(w.main, 256);
      produced += 4;
    } else {
      Symbol(w.main, 269);
      TableSet();
    }
  }
};

struct EntryOutcome {
  kivtest::Unpacked unpacked;
  kivtest::DecoderSnapshot after;
};

// Runs both decoders on the entry from the current state and compares all
// they leave behind; the state continues from the fast decoder's run.
void ExpectSameDecoding(const Bytes& stream, std::int32_t size, bool solid, const std::string& what) {
  kivtest::DecoderSnapshot before = kivtest::TakeSnapshot();
  kivtest::Unpacked reference = kivtest::Unpack(stream, size, solid, Decoder::Reference);
  kivtest::DecoderSnapshot reference_after = kivtest::TakeSnapshot();
  kivtest::RestoreSnapshot(before);
  kivtest::Unpacked fast = kivtest::Unpack(stream, size, solid, Decoder::Fast);
  kivtest::DecoderSnapshot fast_after = kivtest::TakeSnapshot();

  EXPECT_EQ(fast.bytes.size(), reference.bytes.size()) << what;
  EXPECT_TRUE(fast.bytes == reference.bytes) << what;
  EXPECT_EQ(fast.crc, reference.crc) << what;
  EXPECT_EQ(fast.unpacked_left, reference.unpacked_left) << what;
  EXPECT_EQ(fast.byte_pos, reference.byte_pos) << what;
  EXPECT_EQ(fast.bit_pos, reference.bit_pos) << what;
  EXPECT_EQ(fast_after.input.valid_bytes, reference_after.input.valid_bytes) << what;
  EXPECT_EQ(fast_after.output.write_pos, reference_after.output.write_pos) << what;
  EXPECT_EQ(fast_after.output.flush_pos, reference_after.output.flush_pos) << what;
  EXPECT_EQ(std::memcmp(&fast_after.state, &reference_after.state, sizeof(UnpackState)), 0) << what;
  EXPECT_TRUE(fast_after.window == reference_after.window) << what;
  EXPECT_TRUE(fast_after.input_bytes == reference_after.input_bytes) << what;
}

Bytes Damage(std::mt19937& rng, Bytes stream) {
  if (stream.empty()) return stream;
  switch (rng() % 4) {
    case 0:  // a few flipped bits
      for (int i = 0; i < 3; i++) stream[rng() % stream.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      break;
    case 1:  // truncated
      stream.resize(rng() % stream.size());
      break;
    case 2:  // a run of garbage
      for (std::size_t i = rng() % stream.size(), n = 0; i < stream.size() && n < 64; i++, n++)
        stream[i] = static_cast<std::uint8_t>(rng());
      break;
    default:  // garbage appended
      for (int i = 0; i < 100; i++) stream.push_back(static_cast<std::uint8_t>(rng()));
  }
  return stream;
}

// Chains of small entries, solid and not, valid, damaged and random.
TEST(UnpackFastPath, SameAsReferenceOnRandomAndDamagedStreams) {
  std::mt19937 rng(12345);
  RandomStream s(rng);
  for (int entry = 0; entry < 400; entry++) {
    bool solid = entry % 5 != 0;
    s.StartEntry(solid);
    unsigned steps = 1 + rng() % 400;
    for (unsigned i = 0; i < steps; i++) s.Step();
    std::int32_t size = static_cast<std::int32_t>(s.produced);
    if (rng() % 3 == 0) s.Switch();  // for the next, solid, entry
    Bytes stream = s.w.Finish(rng() % 8);
    switch (rng() % 6) {
      case 0: stream = Damage(rng, stream); break;
      case 1: size = static_cast<std::int32_t>(rng() % 0x100000); break;  // more or less than sent
      case 2:  // random bytes
        stream.resize(rng() % 2000);
        for (auto& b : stream) b = static_cast<std::uint8_t>(rng());
        break;
      default: break;
    }
    ExpectSameDecoding(stream, size, solid, "entry " + std::to_string(entry));
    if (testing::Test::HasFailure()) return;
  }
}

// Entries long enough for many input refills, window flushes and wraps, and
// matches that cross the end of the window; then the same entries damaged.
TEST(UnpackFastPath, SameAsReferenceAcrossRefillsFlushesAndWraps) {
  std::mt19937 rng(99);
  for (int round = 0; round < 6; round++) {
    RandomStream s(rng);
    s.long_matches = 70;
    s.StartEntry(false);
    while (s.produced < 3u << 20 && s.w.bits.bytes.size() < 400000) s.Step();
    Bytes stream = s.w.Finish();
    std::int32_t size = static_cast<std::int32_t>(s.produced);
    ExpectSameDecoding(stream, size, false, "round " + std::to_string(round));
    ExpectSameDecoding(Damage(rng, stream), size, round % 2 != 0, "damaged round " + std::to_string(round));
    if (testing::Test::HasFailure()) return;
  }
}

// A table set inside an entry that ends at each position around the end of
// the input buffer: refills inside the set, right after it, or only at the
// next step.  Literals fill the stream up to the set; each is one byte.
TEST(UnpackFastPath, TableSetEndingAtTheEndOfTheInputBuffer) {
  for (unsigned end_byte = 8176; end_byte < 8196; end_byte++) {
    StreamWriter w;
    w.TableSet(kivtest::EveryLzSymbolLengths(), false, false);
    std::uint64_t set_bits;
    {
      StreamWriter probe = w;
      std::uint64_t before = probe.bits.BitCount();
      probe.TableSet(kivtest::EveryLzSymbolLengths(), false, true);
      set_bits = probe.bits.BitCount() - before;
    }
    Bytes expected;
    // Literals of 8 bits, then the 9-bit switch, then the set.
    std::uint64_t literal_bits = end_byte * 8 + 3 - set_bits - 9 - w.bits.BitCount();
    for (std::uint64_t i = 0; i < literal_bits / 8; i++) {
      unsigned char c = static_cast<unsigned char>('a' + i % 26);
      w.Main(c);
      expected.push_back(c);
    }
    w.Main(269);
    w.TableSet(kivtest::EveryLzSymbolLengths(), false, true);
    std::string what = "set ends at byte " + std::to_string(w.bits.BitCount() / 8);
    for (unsigned char c : std::string("tail of the entry")) {
      w.Main(c);
      expected.push_back(c);
    }
    ExpectSameDecoding(w.Finish(), static_cast<std::int32_t>(expected.size()), false, what);
    EXPECT_TRUE(kivtest::Unpack(w.Finish(), static_cast<std::int32_t>(expected.size()), false).bytes == expected)
        << what;
  }
}

}  // namespace
