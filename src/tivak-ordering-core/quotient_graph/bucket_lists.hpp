#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tivak-ordering-core/pattern.hpp"

namespace tivak::ordering::quotient_graph {

/// The variables that wait for elimination, in numbered lists with the newest at the head.
class BucketLists {
 public:
  BucketLists(int variables, int last_bucket)
      : links_(variables),
        head_(static_cast<std::size_t>(last_bucket) + 1, kNone),
        maybe_occupied_(last_bucket / kWordBits + 1) {}

  [[nodiscard]] int head(int bucket) const { return head_[bucket]; }
  [[nodiscard]] int next(int v) const { return links_[v].next; }

  void insert(int v, int bucket) {
    const int successor = head_[bucket];
    links_[v] = {successor, ~bucket};
    if (successor != kNone) links_[successor].previous = v;
    head_[bucket] = v;
    maybe_occupied_[bucket / kWordBits] |= std::uint64_t{1} << (bucket % kWordBits);
    first_word_ = std::min(first_word_, bucket / kWordBits);
  }

  void remove(int v) {
    const Link link = links_[v];
    if (link.next != kNone) links_[link.next].previous = link.previous;
    (link.previous >= 0 ? links_[link.previous].next : head_[~link.previous]) = link.next;
  }

  /// The lowest bucket that holds a variable. There must be one.
  [[nodiscard]] int lowest_bucket() {
    for (;; ++first_word_) {
      for (std::uint64_t& word = maybe_occupied_[first_word_]; word != 0; word &= word - 1) {
        const int bucket = first_word_ * kWordBits + std::countr_zero(word);
        if (head_[bucket] != kNone) return bucket;
      }
    }
  }

 private:
  static constexpr int kWordBits = 64;

  struct Link {
    int next;
    int previous;  ///< At the head of a list: ~bucket.
  };

  LargeVector<Link> links_;
  LargeVector<int> head_;
  /// One bit per bucket, cleared when a search finds it empty. Fill scores lie far apart.
  std::vector<std::uint64_t> maybe_occupied_;
  int first_word_ = 0;
};

}  // namespace tivak::ordering::quotient_graph
