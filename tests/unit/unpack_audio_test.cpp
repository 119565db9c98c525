// The audio predictor: prediction, error sums, weight adaptation, channels.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "unpack/audio.h"
#include "unpack/lz_decoder.h"
#include "unpack/reference_decoder.h"

namespace {

class UnpackAudio : public testing::Test {
 protected:
  void SetUp() override {
    unpack_state.channel = 0;
    unpack_state.channel_count = 1;
    unpack_state.cross_delta = 0;
    for (AudioChannel& c : unpack_state.channels) c = AudioChannel{};
  }
  AudioChannel& Channel(int k) { return unpack_state.channels[k]; }
};

TEST_F(UnpackAudio, ZeroStatePredictsZero) {
  EXPECT_EQ(DecodeAudioByte(1), 255u);
  EXPECT_EQ(Channel(0).prev_byte, 255u);
  EXPECT_EQ(Channel(0).prev_delta, -1);
  EXPECT_EQ(unpack_state.cross_delta, -1);
  EXPECT_EQ(Channel(0).decoded_count, 1u);
}

// The history and the prediction from it: bytes 10, 30, 20 give differences
// 10 and 20, then -10; with w0 = 8 the next prediction adds one whole
// difference to the last byte, and an arithmetic shift keeps negative sums.
TEST_F(UnpackAudio, PredictionWeighsTheHistory) {
  // With all weights 0 the prediction is the byte before.
  unsigned before = 0;
  for (unsigned byte : {10u, 30u, 20u}) {
    EXPECT_EQ(DecodeAudioByte((before - byte) & 0xFF), byte);
    before = byte;
  }
  EXPECT_EQ(Channel(0).deltas[0], 20);
  EXPECT_EQ(Channel(0).deltas[1], 10);
  EXPECT_EQ(Channel(0).prev_delta, -10);
  Channel(0).weights[0] = 8;
  // deltas[0] becomes -10: p = 8 * 20 + 8 * -10 = 80, predicted 10; delta 3 gives 7.
  EXPECT_EQ(DecodeAudioByte(3), 7u);
  Channel(0).prev_byte = 0;
  Channel(0).weights[0] = 1;
  // deltas[0] becomes 7 - 20 = -13: p = -13, p >> 3 = -2, predicted 254.
  EXPECT_EQ(DecodeAudioByte(0), 254u);
}

// A delta of 128 counts as -128 in the error sums, 127 as 127.
TEST_F(UnpackAudio, DeltaIsSignedInTheErrorSums) {
  DecodeAudioByte(128);
  EXPECT_EQ(Channel(0).error_sums[0], 1024u);
  SetUp();
  DecodeAudioByte(127);
  EXPECT_EQ(Channel(0).error_sums[0], 1016u);
}

// The error sums take D against the channel's new history and against
// cross_delta as it was before the byte, and every 32nd byte of a channel they
// move a weight.  The shared predictor adds to them byte by byte; the fast loop
// keeps each byte's terms and adds 32 at a time (DecodeAudioByteKeepingTerms).
// Any other reading of the sums would move other weights and soon give other
// bytes: over two channels, deltas of every size and sign and many weight
// steps, both give the same bytes.
TEST_F(UnpackAudio, ErrorSumsUseTheNewHistoryAndTheOldCrossDelta) {
  std::vector<unsigned> deltas(4096);
  std::uint32_t seed = 2024;
  for (std::size_t i = 0; i < deltas.size(); i++) {
    seed = seed * 1103515245u + 12345u;
    // Mostly small corrections, now and then any byte.
    unsigned spread = (seed >> 28) == 0 ? 256 : 16;
    deltas[i] = ((seed >> 16) % spread - spread / 2) & 0xFF;
  }

  unpack_state.channel_count = 2;
  std::vector<unsigned> plain;
  for (unsigned delta : deltas) {
    plain.push_back(DecodeAudioByte(delta));
    unpack_state.channel ^= 1;
  }

  AudioChannel channels[2] = {};
  AudioTerms terms[2] = {};
  std::int32_t cross_delta = 0;
  std::vector<unsigned> fast;
  for (std::size_t i = 0; i < deltas.size(); i++)
    fast.push_back(DecodeAudioByteKeepingTerms(channels[i & 1], terms[i & 1], cross_delta, deltas[i]));

  EXPECT_EQ(fast, plain);
}

struct AdaptCase {
  const char* name;
  std::array<std::int32_t, 5> weights;
  std::array<std::uint32_t, 11> sums;
  std::array<std::int32_t, 5> expected;
};

// The 32nd byte of a channel picks the smallest sum.  With a zero history a
// delta of 0 adds nothing to the sums, so the preset sums decide.
TEST_F(UnpackAudio, AdaptationMovesOneWeightWithinItsBounds) {
  const std::array<std::uint32_t, 11> high = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  auto with = [&](std::initializer_list<std::pair<int, std::uint32_t>> low) {
    auto s = high;
    for (auto [k, v] : low) s[k] = v;
    return s;
  };
  const std::vector<AdaptCase> cases = {
      {"sum 1 lowers w0", {0, 0, 0, 0, 0}, with({{1, 1}}), {-1, 0, 0, 0, 0}},
      {"sum 2 raises w0", {0, 0, 0, 0, 0}, with({{2, 1}}), {1, 0, 0, 0, 0}},
      {"-16 may still go down", {-16, 0, 0, 0, 0}, with({{1, 1}}), {-17, 0, 0, 0, 0}},
      {"-17 stays", {-17, 0, 0, 0, 0}, with({{1, 1}}), {-17, 0, 0, 0, 0}},
      {"15 goes up", {15, 0, 0, 0, 0}, with({{2, 1}}), {16, 0, 0, 0, 0}},
      {"16 stays", {16, 0, 0, 0, 0}, with({{2, 1}}), {16, 0, 0, 0, 0}},
      {"sum 10 raises w4", {0, 0, 0, 0, 3}, with({{10, 0}}), {0, 0, 0, 0, 4}},
      {"sum 7 lowers w3", {0, 0, 0, 0, 0}, with({{7, 2}}), {0, 0, 0, -1, 0}},
      {"a tie goes to the lowest sum", {0, 0, 0, 0, 0}, with({{4, 1}, {3, 1}, {9, 1}}), {0, -1, 0, 0, 0}},
      {"a tie with sum 0 changes nothing", {5, 5, 5, 5, 5}, with({{0, 1}, {2, 1}}), {5, 5, 5, 5, 5}},
      {"sums compare unsigned",
       {0, 0, 0, 0, 0},
       {0x80000000u, ~0u, ~0u, ~0u, ~0u, ~0u, 0x7FFFFFFFu, ~0u, ~0u, ~0u, ~0u},
       {0, 0, 1, 0, 0}},
  };
  for (const AdaptCase& c : cases) {
    SetUp();
    AudioChannel& ch = Channel(0);
    std::copy(c.weights.begin(), c.weights.end(), ch.weights);
    std::copy(c.sums.begin(), c.sums.end(), ch.error_sums);
    ch.decoded_count = 31;
    DecodeAudioByte(0);
    EXPECT_EQ(std::vector<std::int32_t>(ch.weights, ch.weights + 5),
              std::vector<std::int32_t>(c.expected.begin(), c.expected.end()))
        << c.name;
    for (std::uint32_t sum : ch.error_sums) EXPECT_EQ(sum, 0u) << c.name;
  }
}

TEST_F(UnpackAudio, NoAdaptationBeforeThe32ndByte) {
  for (auto& s : Channel(0).error_sums) s = 5;
  Channel(0).error_sums[1] = 0;
  Channel(0).decoded_count = 30;
  DecodeAudioByte(0);
  EXPECT_EQ(Channel(0).weights[0], 0);
  EXPECT_EQ(Channel(0).error_sums[2], 5u);
}

// Each channel keeps its own record, while cross_delta carries the latest
// difference of any channel into the next prediction.
TEST_F(UnpackAudio, CrossDeltaLinksTheChannels) {
  unpack_state.channel_count = 2;
  Channel(1).weights[4] = 8;
  unpack_state.channel = 0;
  EXPECT_EQ(DecodeAudioByte(1), 255u);  // channel 0: difference -1
  unpack_state.channel = 1;
  // p = 8 * 0 + 8 * cross_delta = -8: predicted 255, from channel 0's difference.
  EXPECT_EQ(DecodeAudioByte(0), 255u);
  EXPECT_EQ(Channel(0).decoded_count, 1u);
  EXPECT_EQ(Channel(1).decoded_count, 1u);
  EXPECT_EQ(Channel(1).prev_byte, 255u);
}

}  // namespace
