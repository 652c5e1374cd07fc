#pragma once

#include <numeric>
#include <span>
#include <vector>

#include "common/large_vector.hpp"

namespace tivak {

/// Items grouped by a small integer key, in one flat array.
struct Buckets {
  std::vector<int> start;  ///< Where each bucket starts in `items`, and then the end.
  std::vector<int> items;

  [[nodiscard]] std::span<const int> operator[](int key) const {
    return {items.data() + start[key], items.data() + start[key + 1]};
  }
};

/// A stable counting sort. `enumerate(put)` calls `put(key, item)` for every item, with keys below
/// `n_keys`; it is run twice and must do the same both times.
template <class Enumerate>
[[nodiscard]] Buckets sort_into_buckets(int n_keys, Enumerate enumerate) {
  // Counted two places up, each start is its bucket's cursor one place up, and ends in its place.
  std::vector<int> start = velkin::filled_large(static_cast<std::size_t>(n_keys) + 2, 0);
  int* const count = start.data() + 2;
  enumerate([count](int key, int) { ++count[key]; });
  std::partial_sum(start.begin(), start.end(), start.begin());

  std::vector<int> items = velkin::filled_large(start.back(), 0);
  int* const cursor = start.data() + 1;
  enumerate([cursor, out = items.data()](int key, int item) { out[cursor[key]++] = item; });
  start.pop_back();
  return {std::move(start), std::move(items)};
}

}  // namespace tivak
