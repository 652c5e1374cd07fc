#pragma once

#include <cstring>
#include <type_traits>

namespace tivak {

/// One row of W interleaved right-hand sides, held in registers. W is 1 or a multiple of 4.
///
/// The vector type is spelled out because compilers, given plain loops over the lanes, vectorise
/// the loop around them and spend their time shuffling.
template <int W>
class Lanes {
 public:
  Lanes() = default;

  explicit Lanes(const double* source) {
    for (int p = 0; p < kPacks; ++p) load(packs_[p], source, p);
  }

  void copy_to(double* target) const {
    for (int p = 0; p < kPacks; ++p) store(packs_[p], target, p);
  }

  /// target ← factor·this.
  void scale_into(double* target, double factor) const {
    for (int p = 0; p < kPacks; ++p) store(packs_[p] * factor, target, p);
  }

  /// this ← this + factor·source.
  void add_multiple(double factor, const double* source) {
    for (int p = 0; p < kPacks; ++p) {
      Pack pack;
      load(pack, source, p);
      packs_[p] += pack * factor;
    }
  }

  /// target ← target + factor·this.
  void add_to(double* target, double factor = 1.0) const {
    for (int p = 0; p < kPacks; ++p) {
      Pack pack;
      load(pack, target, p);
      pack += packs_[p] * factor;
      store(pack, target, p);
    }
  }

  /// target ← target − factor·this.
  void subtract_from(double* target, double factor = 1.0) const {
    for (int p = 0; p < kPacks; ++p) {
      Pack pack;
      load(pack, target, p);
      pack -= packs_[p] * factor;
      store(pack, target, p);
    }
  }

 private:
  using Quad [[gnu::vector_size(4 * sizeof(double))]] = double;
  using Pack = std::conditional_t<W == 1, double, Quad>;
  static constexpr int kPackWidth = W == 1 ? 1 : 4;
  static constexpr int kPacks = W / kPackWidth;

  static void load(Pack& pack, const double* row, int p) {
    if constexpr (W == 1) {
      pack = *row;
    } else {
      std::memcpy(&pack, row + p * kPackWidth, sizeof pack);
    }
  }

  static void store(const Pack& pack, double* row, int p) {
    if constexpr (W == 1) {
      *row = pack;
    } else {
      std::memcpy(row + p * kPackWidth, &pack, sizeof pack);
    }
  }

  Pack packs_[kPacks] = {};
};

}  // namespace tivak
