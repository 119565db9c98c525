// The audio predictor: prediction, weight adaptation, channels.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "unpack/audio.h"
#include "unpack/decoder.h"
#include "unpack/reference_decoder.h"

namespace {

// The predictor written out plainly from its rules, apart from the decoder's
// code, as the oracle of the decoders' bytes.  Each channel predicts its byte
// from its last byte, its last difference, the changes of difference before
// it, and the latest difference of any channel, each with a weight.  Every
// 32nd byte of a channel, the one change of one weight by one that would have
// left the least error over those bytes is made, within -17 to 16; on a tie
// the first candidate wins, "no change" before all.
struct ModelChannel {
  int weights[5] = {};   // of the history's four terms, then of the cross difference
  int history[4] = {};   // the last difference, its change, and the two changes before
  int last_byte = 0;
  int difference = 0;    // the latest difference, which enters the history at the next byte
  unsigned errors[11] = {};  // no change, then each weight one lower and one higher
  unsigned bytes = 0;
  unsigned refused = 0;  // steps whose change a bound refused
};

struct PredictorModel {
  int channel_count = 1;
  ModelChannel channels[MaxAudioChannels];
  int cross = 0;  // the latest difference of any channel
  int next = 0;   // the channel of the next byte

  static int Signed(unsigned value) {
    int v = static_cast<int>(value & 0xFF);
    return v < 128 ? v : v - 256;
  }

  // Moves the next channel's history on to its new byte.
  ModelChannel& Start() {
    ModelChannel& c = channels[next];
    int change = c.difference - c.history[0];
    c.history[3] = c.history[2];
    c.history[2] = c.history[1];
    c.history[1] = change;
    c.history[0] = c.difference;
    return c;
  }
  // The predicted byte: the weighted sum in eighths of a byte, rounded down.
  unsigned Predicted(const ModelChannel& c) const {
    int eighths = 8 * c.last_byte + c.weights[4] * cross;
    for (int k = 0; k < 4; k++) eighths += c.weights[k] * c.history[k];
    int whole = eighths >= 0 ? eighths / 8 : -((-eighths + 7) / 8);
    return static_cast<unsigned>(whole) & 0xFF;
  }
  // The error, in eighths, that delta leaves with each candidate change: a
  // weight one lower takes its term once from the prediction, one higher adds it.
  std::array<unsigned, 11> Errors(const ModelChannel& c, unsigned delta) const {
    const int error = 8 * Signed(delta);
    const int terms[5] = {c.history[0], c.history[1], c.history[2], c.history[3], cross};
    std::array<unsigned, 11> e{};
    e[0] = static_cast<unsigned>(std::abs(error));
    for (int k = 0; k < 5; k++) {
      e[1 + 2 * k] = static_cast<unsigned>(std::abs(error - terms[k]));
      e[2 + 2 * k] = static_cast<unsigned>(std::abs(error + terms[k]));
    }
    return e;
  }
  // The byte that delta gives on c, which Start has moved on.
  unsigned Finish(ModelChannel& c, unsigned delta) {
    unsigned out = (Predicted(c) - delta) & 0xFF;
    std::array<unsigned, 11> e = Errors(c, delta);
    for (int i = 0; i < 11; i++) c.errors[i] += e[i];
    c.difference = Signed(out - static_cast<unsigned>(c.last_byte));
    cross = c.difference;
    c.last_byte = static_cast<int>(out);
    if (++c.bytes % 32 == 0) Step(c);
    next = (next + 1) % channel_count;
    return out;
  }
  unsigned Decode(unsigned delta) { return Finish(Start(), delta); }

  static void Step(ModelChannel& c) {
    int best = 0;
    for (int i = 1; i < 11; i++)
      if (c.errors[i] < c.errors[best]) best = i;
    for (unsigned& e : c.errors) e = 0;
    if (best == 0) return;
    int& weight = c.weights[(best - 1) / 2];
    int moved = best % 2 == 1 ? weight - 1 : weight + 1;
    if (moved < -17 || moved > 16)
      c.refused++;
    else
      weight = moved;
  }
};

std::vector<unsigned> ByModel(const std::vector<unsigned>& deltas, int channel_count) {
  PredictorModel model;
  model.channel_count = channel_count;
  std::vector<unsigned> out;
  for (unsigned delta : deltas) out.push_back(model.Decode(delta));
  return out;
}

// The fast loop's predictor: the sums taken 32 bytes at a time.
std::vector<unsigned> ByFastLoop(const std::vector<unsigned>& deltas, int channel_count) {
  AudioChannel channels[MaxAudioChannels] = {};
  AudioTerms terms[MaxAudioChannels] = {};
  std::int32_t cross_delta = 0;
  std::vector<unsigned> out;
  for (std::size_t i = 0; i < deltas.size(); i++) {
    std::size_t k = i % static_cast<std::size_t>(channel_count);
    out.push_back(DecodeAudioByteKeepingTerms(channels[k], terms[k], cross_delta, deltas[i]));
  }
  return out;
}

class UnpackAudio : public testing::Test {
 protected:
  void SetUp() override {
    unpack_state.channel = 0;
    unpack_state.channel_count = 1;
    unpack_state.cross_delta = 0;
    for (AudioChannel& c : unpack_state.channels) c = AudioChannel{};
  }
  AudioChannel& Channel(int k) { return unpack_state.channels[k]; }

  // The reference decoder's predictor, from zero records, the channels taken in turn.
  std::vector<unsigned> ByReference(const std::vector<unsigned>& deltas, int channel_count) {
    SetUp();
    unpack_state.channel_count = channel_count;
    std::vector<unsigned> out;
    for (unsigned delta : deltas) {
      out.push_back(DecodeAudioByte(delta));
      if (++unpack_state.channel == channel_count) unpack_state.channel = 0;
    }
    return out;
  }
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

// The error sums take D against the channel's new history and against
// cross_delta as it was before the byte, and every 32nd byte of a channel they
// move a weight.  The shared predictor adds to them byte by byte; the fast loop
// keeps each byte's terms and adds 32 at a time (DecodeAudioByteKeepingTerms).
// Any other reading of the sums would move other weights and soon give other
// bytes: over one to four channels, deltas of every size and sign and many
// weight steps, both give the model's bytes.
TEST_F(UnpackAudio, ErrorSumsUseTheNewHistoryAndTheOldCrossDelta) {
  std::vector<unsigned> deltas(4096);
  std::uint32_t seed = 2024;
  for (std::size_t i = 0; i < deltas.size(); i++) {
    seed = seed * 1103515245u + 12345u;
    // Mostly small corrections, now and then any byte.
    unsigned spread = (seed >> 28) == 0 ? 256 : 16;
    deltas[i] = ((seed >> 16) % spread - spread / 2) & 0xFF;
  }

  for (int channel_count = 1; channel_count <= static_cast<int>(MaxAudioChannels); channel_count++) {
    std::vector<unsigned> plain = ByReference(deltas, channel_count);
    EXPECT_EQ(ByFastLoop(deltas, channel_count), plain) << channel_count << " channels";
    EXPECT_EQ(ByModel(deltas, channel_count), plain) << channel_count << " channels";
  }
}

std::vector<unsigned> Zeros(std::size_t n) { return std::vector<unsigned>(n, 0); }
std::vector<unsigned> Then(std::vector<unsigned> first, std::initializer_list<unsigned> more) {
  first.insert(first.end(), more);
  return first;
}

struct HandCase {
  const char* name;
  std::vector<unsigned> deltas;
  unsigned last_byte;
};

// The weight step at work on one channel, worked out by hand.  Zero deltas
// from a zero record give bytes of 0 and add nothing to any error; a delta
// of 248 (-8) then gives a byte of 8, its error the same with every candidate.
TEST_F(UnpackAudio, WeightStepsWorkedByHand) {
  const std::vector<HandCase> cases = {
      // Byte 32: 8 - 128 = 136.  As -128 its error is -1024 eighths, which
      // the history's 8 (last difference, its change, the cross difference)
      // makes smaller when added: w0 up, the first of the tied candidates
      // (w1 up would predict 119).  Byte 33 is then predicted from 136 and
      // the difference -128 at one eighth: 120.  Read as +128, w0 would go
      // down (152); without a step the prediction stays 136.
      {"a delta of 128 is -128", Then(Zeros(30), {248, 128, 0}), 120},
      // 8 - 127 = 137, error +1016: w0 down, and byte 33 is
      // (8 * 137 + 127) / 8, rounded down: 152.  Without a step, 137.
      {"a delta of 127 is +127", Then(Zeros(30), {248, 127, 0}), 152},
      // The 31st byte's large error must not move a weight before the 32nd
      // byte is predicted: 136, where a step after the 31st would give 120.
      {"no step before the 32nd byte", Then(Zeros(29), {248, 128, 0}), 136},
      // With the history still zero at byte 32, every candidate leaves the
      // same error, and the tie keeps the weights: byte 33 repeats 56, where
      // w0 down would give 49 and w4 up 63.
      {"a tie keeps the weights", Then(Zeros(31), {200, 0}), 56},
  };
  for (const HandCase& c : cases) {
    EXPECT_EQ(ByReference(c.deltas, 1).back(), c.last_byte) << c.name;
    EXPECT_EQ(ByFastLoop(c.deltas, 1).back(), c.last_byte) << c.name;
    EXPECT_EQ(ByModel(c.deltas, 1).back(), c.last_byte) << c.name << " (the model)";
  }
}

// Deltas chosen byte by byte so that one candidate change leaves the least
// error by the widest margin (among equals a delta of 40 either way, which
// keeps a history to weigh): the weight it names moves every step until its
// bound, where it stays, the model says.  Each of the ten
// candidates, each weight driven to -17 and to 16: a decoder that takes
// another candidate, another direction or another bound predicts other bytes
// from that step on.  The cross difference differs from the channel's own
// only with two channels.
TEST_F(UnpackAudio, EveryWeightSteeredToItsBound) {
  for (int candidate = 1; candidate < 11; candidate++) {
    const int weight = (candidate - 1) / 2;
    const int bound = candidate % 2 == 1 ? -17 : 16;
    const int channel_count = weight == 4 ? 2 : 1;
    PredictorModel model;
    model.channel_count = channel_count;
    std::vector<unsigned> deltas, expected;
    for (int i = 0; i < 28 * 32 * channel_count; i++) {
      ModelChannel& c = model.Start();
      unsigned chosen = 0;
      int chosen_margin = INT_MIN;
      for (unsigned delta = 0; delta < 256; delta++) {
        std::array<unsigned, 11> e = model.Errors(c, delta);
        unsigned others = ~0u;
        for (int j = 0; j < 11; j++)
          if (j != candidate && e[j] < others) others = e[j];
        int margin = 2 * (static_cast<int>(others) - static_cast<int>(e[candidate])) +
                     (std::abs(PredictorModel::Signed(delta)) == 40);
        if (margin > chosen_margin) {
          chosen = delta;
          chosen_margin = margin;
        }
      }
      deltas.push_back(chosen);
      expected.push_back(model.Finish(c, chosen));
    }
    bool held = false;
    for (int k = 0; k < channel_count; k++)
      held |= model.channels[k].weights[weight] == bound && model.channels[k].refused >= 4;
    ASSERT_TRUE(held) << "candidate " << candidate << " does not reach and hold its bound";

    EXPECT_EQ(ByReference(deltas, channel_count), expected) << "candidate " << candidate;
    EXPECT_EQ(ByFastLoop(deltas, channel_count), expected) << "candidate " << candidate;
  }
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
