#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <utility>

namespace tivak::ordering {

/// The SplitMix64 generator. Drawing and shuffling are written out, because those of the standard
/// library differ between its implementations, and an ordering must not.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed + kIncrement) {}

  std::uint64_t next_u64() {
    std::uint64_t z = state_ += kIncrement;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }

  /// Uniform in [0, bound), for a bound of at least 1.
  std::uint64_t below(std::uint64_t bound) {
    for (;;) {
      const std::uint64_t draw = next_u64();
      const std::uint64_t remainder = draw % bound;
      // A draw in the last, incomplete run of `bound` values would favour the small remainders.
      if (draw - remainder <= std::numeric_limits<std::uint64_t>::max() - bound) return remainder;
    }
  }

  void shuffle(std::span<int> values) {
    for (std::size_t count = values.size(); count > 1; --count) {
      std::swap(values[count - 1], values[below(count)]);
    }
  }

 private:
  static constexpr std::uint64_t kIncrement = 0x9E3779B97F4A7C15;

  std::uint64_t state_;
};

}  // namespace tivak::ordering
