#include "compress/huffman_encoder.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

constexpr int MaxSymbols = MaxSetSize;  // the most lengths a table set holds
constexpr unsigned SymbolBits = 11;
constexpr unsigned SymbolMask = (1u << SymbolBits) - 1;
static_assert(MaxSymbols <= (1 << SymbolBits));

struct Leaf {
  std::uint64_t weight;
  int symbol;
};

// Huffman's code for leaves sorted lightest first, by two queues (the leaves,
// and the nodes made, which come out in order of weight); the lengths are set
// only when no code is longer than max_length, as with most alphabets, and
// then they are as good as package-merge's and far quicker to find.
bool PlainHuffmanFits(const Leaf* leaves, int used, int max_length, std::uint8_t* lengths) {
  std::uint64_t weight[2 * MaxSymbols];
  int parent[2 * MaxSymbols];
  for (int i = 0; i < used; i++) weight[i] = leaves[i].weight;
  int next_leaf = 0, next_node = used, made = used;
  auto take = [&]() {
    // A leaf before a node of the same weight keeps the tree shallow.
    if (next_leaf < used && (next_node == made || weight[next_leaf] <= weight[next_node])) return next_leaf++;
    return next_node++;
  };
  while (made < 2 * used - 1) {
    int a = take();
    int b = take();
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = made;
    made++;
  }
  std::uint8_t depth[2 * MaxSymbols];
  depth[made - 1] = 0;
  for (int i = made - 2; i >= 0; i--) {
    depth[i] = static_cast<std::uint8_t>(depth[parent[i]] + 1);
    if (depth[i] > max_length) return false;
  }
  for (int i = 0; i < used; i++) lengths[leaves[i].symbol] = depth[i];
  return true;
}

}  // namespace

// Package-merge: at each depth, from the deepest up, the leaves are merged with
// the pairs ("packages") formed from the list one depth below.  The code length
// of a leaf is the number of depths at which it lies among the items selected,
// and because both lists are sorted, the leaves selected at one depth are always
// the lightest ones: recording, per depth, how many leaves the selected prefix
// holds is enough.
void BuildCodeLengths(const std::uint32_t* freqs, int count, int max_length, std::uint8_t* lengths) {
  assert(count <= MaxSymbols && max_length <= static_cast<int>(MaxCodeLength));
  std::memset(lengths, 0, static_cast<std::size_t>(count));
  // Lightest first; among equal weights the higher symbol first, so that it is
  // the one that may end up deeper: sorted as one number, the weight above
  // the symbol's distance from the top.
  std::uint64_t keys[MaxSymbols];
  int used = 0;
  for (int i = 0; i < count; i++)
    if (freqs[i] != 0) keys[used++] = std::uint64_t{freqs[i]} << SymbolBits | (SymbolMask - static_cast<unsigned>(i));
  if (used == 0) return;
  std::sort(keys, keys + used);
  Leaf leaves[MaxSymbols];
  for (int i = 0; i < used; i++)
    leaves[i] = Leaf{keys[i] >> SymbolBits, static_cast<int>(SymbolMask - (keys[i] & SymbolMask))};
  if (used == 1) {
    lengths[leaves[0].symbol] = 1;
    return;
  }
  assert(used <= (1 << max_length));

  if (PlainHuffmanFits(leaves, used, max_length, lengths)) return;

  // items[d]: weights of the merged list at depth d (d = max_length is the
  // deepest, made of the leaves alone); is_leaf[d]: which of them are leaves.
  static thread_local std::uint64_t items[MaxCodeLength + 1][2 * MaxSymbols];
  static thread_local bool is_leaf[MaxCodeLength + 1][2 * MaxSymbols];
  int item_count[MaxCodeLength + 1];
  for (int i = 0; i < used; i++) {
    items[max_length][i] = leaves[i].weight;
    is_leaf[max_length][i] = true;
  }
  item_count[max_length] = used;
  for (int d = max_length - 1; d >= 1; d--) {
    const std::uint64_t* below = items[d + 1];
    int packages = item_count[d + 1] / 2;
    int li = 0, pi = 0, n = 0;
    while (li < used || pi < packages) {
      std::uint64_t package = pi < packages ? below[2 * pi] + below[2 * pi + 1] : 0;
      if (pi >= packages || (li < used && leaves[li].weight <= package)) {
        items[d][n] = leaves[li++].weight;
        is_leaf[d][n++] = true;
      } else {
        items[d][n] = package;
        is_leaf[d][n++] = false;
        pi++;
      }
    }
    item_count[d] = n;
  }
  // 2 * used - 2 items are selected at depth 1; the packages among the
  // selected items of one depth select twice as many items one depth below.
  int take = 2 * used - 2;
  for (int d = 1; d <= max_length; d++) {
    int leaf_count = 0;
    for (int i = 0; i < take; i++) leaf_count += is_leaf[d][i];
    for (int i = 0; i < leaf_count; i++) lengths[leaves[i].symbol]++;
    take = 2 * (take - leaf_count);
  }
}

void BuildCanonicalCodes(const std::uint8_t* lengths, int count, std::uint16_t* codes) {
  unsigned length_count[MaxCodeLength + 1] = {};
  for (int i = 0; i < count; i++) length_count[lengths[i]]++;
  length_count[0] = 0;
  std::uint32_t next[MaxCodeLength + 1];
  std::uint32_t code = 0;
  for (unsigned l = 1; l <= MaxCodeLength; l++) {
    code = (code + length_count[l - 1]) << 1;
    next[l] = code;
  }
  for (int i = 0; i < count; i++) codes[i] = lengths[i] != 0 ? static_cast<std::uint16_t>(next[lengths[i]]++) : 0;
}

std::uint64_t CodedBits(const std::uint32_t* freqs, const std::uint8_t* lengths, int count) {
  std::uint64_t bits = 0;
  for (int i = 0; i < count; i++) bits += static_cast<std::uint64_t>(freqs[i]) * lengths[i];
  return bits;
}

bool CoversAll(const std::uint32_t* freqs, const std::uint8_t* lengths, int count) {
  for (int i = 0; i < count; i++)
    if (freqs[i] != 0 && lengths[i] == 0) return false;
  return true;
}
