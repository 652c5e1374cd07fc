#pragma once

// The one source of the kernels. Each kernels_*.cpp includes it with its own instruction set
// switched on, and kernels.hpp before that: an inline function that other files share must not be
// compiled for a wider set. For the same reason this file includes nothing that kernels.hpp does
// not.

#include <utility>

#include "tivak/dense/kernels.hpp"

namespace tivak {

/// `Lanes` describes an instruction set:
/// - `Vector` and `Bits`, vectors of `kWidth` doubles and 64-bit integers;
/// - `kTileHeight`, the vectors per column of a register tile of `kWidth` columns;
/// - `load_from(p, lane)` and `store_from(p, lane, v)`, which touch no memory of the lanes below
///   `lane`, and read those as 0;
/// - `fused_subtract(c, a, b)`, c − a·b with one rounding.
///
/// Every entry gets the same operations in the same order, whatever the width.
template <class Lanes, bool Fused>
class SchurKernel {
  using Vector = typename Lanes::Vector;
  using Bits = typename Lanes::Bits;
  static constexpr int kWidth = Lanes::kWidth;
  static constexpr int kGroup = PackedLayout::kGroup;
  /// Enough independent sums to hide the latency of a subtraction in a single column or row.
  static constexpr int kLineHeight = 4;

  static Vector load(const double* address) {
    Vector v;
    __builtin_memcpy(&v, address, sizeof v);
    return v;
  }

  static void store(double* address, Vector v) { __builtin_memcpy(address, &v, sizeof v); }

  /// Column j, indexed by row.
  static double* column(const DenseMatrix& front, int j) { return front.diagonal(j) - j; }

  /// A running maximum of magnitudes. They are compared as integers, among which NaN ranks highest.
  class Largest {
   public:
    void add(Vector v) { bits_ = max(bits_, reinterpret_cast<Bits>(v) & __INT64_MAX__); }

    [[nodiscard]] double value() const {
      const Bits folded = fold<kWidth / 2>(bits_, std::make_integer_sequence<int, kWidth>{});
      return reinterpret_cast<Vector>(folded)[0];
    }

   private:
    static Bits max(Bits a, Bits b) { return a > b ? a : b; }

    template <int Distance, int... Lane>
    static Bits fold(Bits v, std::integer_sequence<int, Lane...> lanes) {
      v = max(v, __builtin_shufflevector(v, v, (Lane ^ Distance)...));
      if constexpr (Distance > 1) v = fold<Distance / 2>(v, lanes);
      return v;
    }

    Bits bits_{};
  };

  static double max_magnitude(const double* values, int count) {
    Largest largest;
    int i = count & (kWidth - 1);
    if (i > 0) largest.add(Lanes::load_from(values + i - kWidth, kWidth - i));
    for (; i < count; i += kWidth) largest.add(load(values + i));
    return largest.value();
  }

  /// Turns a pivot column into multipliers, a vector at a time.
  struct SinglePacker {
    double* values;
    double scale;
    double d;

    void pack(int i, int lane, double* l_out, double* w_out, Largest& largest) const {
      const Vector l = Lanes::load_from(values + i, lane) * scale;
      Lanes::store_from(values + i, lane, l);
      store(l_out, l);
      store(w_out, l * d);
      largest.add(l);
    }
  };

  struct PairPacker {
    double* first;
    double* second;
    PivotBlock block;
    double scale;

    void pack(int i, int lane, double* l_out, double* w_out, Largest& largest) const {
      const Vector b = Lanes::load_from(first + i, lane);
      const Vector c = Lanes::load_from(second + i, lane);
      const Vector l0 = scale * (block.a22 * b - block.a21 * c);
      const Vector l1 = scale * (block.a11 * c - block.a21 * b);
      Lanes::store_from(first + i, lane, l0);
      Lanes::store_from(second + i, lane, l1);
      store(l_out, l0);
      store(l_out + kGroup, l1);
      store(w_out, block.a11 * l0 + block.a21 * l1);
      store(w_out + kGroup, block.a21 * l0 + block.a22 * l1);
      largest.add(l0);
      largest.add(l1);
    }
  };

  template <class Packer>
  static double pack_rows(const Packer packer, const PivotQueue& queue, IndexRange rows) {
    if (rows.begin == rows.end) return 0.0;
    // Copies, because as far as the compiler knows every store could change the queue.
    const PackedLayout layout = queue.layout;
    double* const l = queue.l + queue.size * kGroup;
    double* const w = queue.w + queue.size * kGroup;
    Largest largest;
    int i = layout.round_down(rows.begin, kWidth);
    packer.pack(i, rows.begin - i, l + layout.offset(i), w + layout.offset(i), largest);
    for (i += kWidth; i < rows.end; i += kWidth) {
      packer.pack(i, 0, l + layout.offset(i), w + layout.offset(i), largest);
    }
    return largest.value();
  }

  static double pack_single(const DenseMatrix& front, const PivotQueue& queue, int k, double scale,
                            double d) {
    return pack_rows(SinglePacker{column(front, k), scale, d}, queue, {k + 1, front.n()});
  }

  static double pack_pair(const DenseMatrix& front, const PivotQueue& queue, int k,
                          const PivotBlock& block) {
    const PairPacker packer{column(front, k), column(front, k + 1), block, 1 / block.det()};
    return pack_rows(packer, queue, {k + 2, front.n()});
  }

  /// `Columns` columns of `Height` vectors, held in registers while the terms are applied.
  template <int Height, int Columns>
  struct Tile {
    Vector c[Columns][Height];

    /// Column j loses factors[j] times the rows of `packed` from `row` on, for each term in turn.
    [[gnu::always_inline]] void subtract(const PivotQueue& queue, const double* packed, int row,
                                         const double* factors, int first_term) {
      const double* source[Height];
      for (int v = 0; v < Height; ++v) source[v] = packed + queue.layout.offset(row + v * kWidth);
      const std::ptrdiff_t size = queue.size;
      if (Fused || !queue.has_pairs) {
#pragma GCC unroll 4
        for (std::ptrdiff_t t = first_term; t < size; ++t) subtract_single(source, factors, t);
        return;
      }
      for (std::ptrdiff_t t = first_term; t < size; ++t) {
        if (queue.opens_pair[t]) {
          subtract_pair(source, factors, t++);
        } else {
          subtract_single(source, factors, t);
        }
      }
    }

    [[gnu::always_inline]] void subtract_single(const double* const* source, const double* factors,
                                                std::ptrdiff_t term) {
      const std::ptrdiff_t at = term * kGroup;
#pragma GCC unroll 8
      for (int j = 0; j < Columns; ++j) {
#pragma GCC unroll 8
        for (int v = 0; v < Height; ++v) {
          if constexpr (Fused) {
            c[j][v] = Lanes::fused_subtract(c[j][v], factors[at + j], load(source[v] + at));
          } else {
            c[j][v] -= factors[at + j] * load(source[v] + at);
          }
        }
      }
    }

    [[gnu::always_inline]] void subtract_pair(const double* const* source, const double* factors,
                                              std::ptrdiff_t term) {
      const std::ptrdiff_t at = term * kGroup;
      const std::ptrdiff_t next = at + kGroup;
      // Hidden from the compiler, which would otherwise load what a pair shares with a single
      // term before it knows which it has, and then lack the registers to hold the tile.
      const double* pair_factors = factors;
      __asm__("" : "+r"(pair_factors));
#pragma GCC unroll 8
      for (int j = 0; j < Columns; ++j) {
#pragma GCC unroll 8
        for (int v = 0; v < Height; ++v) {
          c[j][v] -= pair_factors[at + j] * load(source[v] + at) +
                     pair_factors[next + j] * load(source[v] + next);
        }
      }
    }
  };

  /// Neighbouring columns of the front whose diagonal entries lie in the rows of one vector.
  template <int Columns>
  class Strip {
   public:
    [[gnu::always_inline]] Strip(const DenseMatrix& front, const PivotQueue& queue, int first,
                                 int first_term)
        : queue_(queue),
          factors_(queue.w + queue.layout.offset(first)),
          first_(first),
          first_term_(first_term) {
#pragma GCC unroll 8
      for (int j = 0; j < Columns; ++j) columns_[j] = column(front, first + j);
    }

    [[gnu::always_inline]] void update(IndexRange rows) const {
      constexpr int kHeight = Columns == 1 ? kLineHeight : Lanes::kTileHeight;
      int i = rows.begin;
      if (i <= first_) i = update_diagonal();
      // A tile that begins inside a group of the queue would read two cache lines of each term
      // where one would do.
      for (; queue_.layout.round_down(i, kGroup) != i && i + kWidth <= rows.end; i += kWidth) {
        update_tile<1>(i);
      }
      for (; i + kHeight * kWidth <= rows.end; i += kHeight * kWidth) update_tile<kHeight>(i);
      update_rest<kHeight - 1>(i, rows.end);
    }

   private:
    /// Returns the first row below the diagonal tile.
    [[gnu::always_inline]] int update_diagonal() const {
      const int i = queue_.layout.round_down(first_, kWidth);
      const int lane = first_ - i;
      Tile<1, Columns> tile;
#pragma GCC unroll 8
      for (int j = 0; j < Columns; ++j) tile.c[j][0] = Lanes::load_from(columns_[j] + i, lane + j);
      tile.subtract(queue_, queue_.l, i, factors_, first_term_);
#pragma GCC unroll 8
      for (int j = 0; j < Columns; ++j) Lanes::store_from(columns_[j] + i, lane + j, tile.c[j][0]);
      return i + kWidth;
    }

    /// The rows from i on, fewer than a tile of `Height + 1` vectors, in tiles that shrink: a
    /// short remainder still keeps several sums in flight.
    template <int Height>
    [[gnu::always_inline]] void update_rest(int i, int end) const {
      if constexpr (Height > 1) {
        if (i + Height * kWidth <= end) {
          update_tile<Height>(i);
          i += Height * kWidth;
        }
        return update_rest<Height - 1>(i, end);
      }
      for (; i < end; i += kWidth) update_tile<1>(i);
    }

    template <int Height>
    [[gnu::always_inline]] void update_tile(int i) const {
      Tile<Height, Columns> tile;
#pragma GCC unroll 32
      for (int e = 0; e < Columns * Height; ++e) {
        tile.c[e / Height][e % Height] = load(columns_[e / Height] + i + e % Height * kWidth);
      }
      tile.subtract(queue_, queue_.l, i, factors_, first_term_);
#pragma GCC unroll 32
      for (int e = 0; e < Columns * Height; ++e) {
        store(columns_[e / Height] + i + e % Height * kWidth, tile.c[e / Height][e % Height]);
      }
    }

    const PivotQueue& queue_;
    double* columns_[Columns];
    const double* factors_;
    int first_;
    int first_term_;
  };

  /// Updates the widest strip of at most `Columns` columns that begins with column j, and returns
  /// its width.
  template <int Columns>
  static int update_strip(const DenseMatrix& front, const PivotQueue& queue, IndexRange rows, int j,
                          int end, int first_term) {
    if constexpr (Columns > 1) {
      if (j + Columns > end || queue.layout.round_down(j, Columns) != j) {
        return update_strip<Columns / 2>(front, queue, rows, j, end, first_term);
      }
    }
    Strip<Columns>(front, queue, j, first_term).update(rows);
    return Columns;
  }

  static void update_block(const DenseMatrix& front, const PivotQueue& queue, IndexRange rows,
                           IndexRange columns, int first_term) {
    for (int j = columns.begin; j < columns.end;) {
      j += update_strip<kWidth>(front, queue, rows, j, columns.end, first_term);
    }
  }

  template <int Height>
  [[gnu::always_inline]] static void update_row_tile(double* values, const PivotQueue& queue,
                                                     int row, int j, int first_term) {
    Tile<Height, 1> tile;
    for (int v = 0; v < Height; ++v) tile.c[0][v] = load(values + j + v * kWidth);
    tile.subtract(queue, queue.w, j, queue.l + queue.layout.offset(row), first_term);
    for (int v = 0; v < Height; ++v) store(values + j + v * kWidth, tile.c[0][v]);
  }

  static void update_row(double* values, const PivotQueue& queue, int row, IndexRange columns,
                         int first_term) {
    int j = queue.layout.round_down(columns.begin, kWidth);
    for (; j + kLineHeight * kWidth <= columns.end; j += kLineHeight * kWidth) {
      update_row_tile<kLineHeight>(values, queue, row, j, first_term);
    }
    for (; j < columns.end; j += kWidth) update_row_tile<1>(values, queue, row, j, first_term);
  }

 public:
  static constexpr Kernels kKernels{max_magnitude, pack_single, pack_pair, update_block,
                                    update_row};
};

}  // namespace tivak
