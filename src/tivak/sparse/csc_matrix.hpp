#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tivak/sparse/pattern.hpp"
#include "tivak/types.hpp"

namespace tivak {

/// A symmetric matrix, of which the lower triangle is stored in compressed columns.
///
/// The values may be changed in place. The pattern never changes and is shared by copies, so a
/// solver that is handed the same matrix again recognises it without reading it.
class CscMatrix {
 public:
  /// Takes ready-made arrays, after checking that they describe a sorted lower triangle.
  static Result<CscMatrix> create(int n, std::vector<int> col_ptr, std::vector<int> row_idx,
                                  std::vector<double> values);

  /// From 0-based triplets of the lower triangle in any order. Duplicates are summed in input
  /// order.
  static Result<CscMatrix> from_triplets(int n, std::span<const int> rows,
                                         std::span<const int> cols, std::span<const double> values);

  [[nodiscard]] int n() const { return pattern_->n(); }
  [[nodiscard]] int nnz() const { return pattern_->nnz(); }
  [[nodiscard]] const Pattern& pattern() const { return *pattern_; }
  [[nodiscard]] const std::shared_ptr<const Pattern>& shared_pattern() const { return pattern_; }
  [[nodiscard]] std::span<const double> values() const { return values_; }
  [[nodiscard]] std::span<double> values() { return values_; }

  /// Calls `visit(row, col, value)` for every stored entry, in storage order.
  template <class Visitor>
  void for_each_entry(Visitor visit) const {
    const int* col_ptr = pattern_->col_ptr.data();
    const int* row_idx = pattern_->row_idx.data();
    const double* values = values_.data();
    for (int j = 0, order = n(); j < order; ++j) {
      for (int k = col_ptr[j], end = col_ptr[j + 1]; k < end; ++k) visit(row_idx[k], j, values[k]);
    }
  }

  /// The n diagonal entries, zero where none is stored.
  [[nodiscard]] std::vector<double> diagonal() const;

  /// The number of entries of `symmetric_pattern`, which exists only if this fits an `int`.
  [[nodiscard]] std::int64_t symmetric_nnz() const;

  /// The pattern of both triangles, with each stored diagonal entry once.
  [[nodiscard]] Pattern symmetric_pattern() const;

  /// The n × n column-major array of the lower triangle; the strict upper triangle is zero.
  [[nodiscard]] std::vector<double> to_dense() const;

  /// y ← A·x on the first n entries. x and y must not overlap.
  void mul_vec(std::span<const double> x, std::span<double> y) const;

 private:
  friend class TripletAssembler;

  CscMatrix(Pattern pattern, std::vector<double> values);

  std::shared_ptr<const Pattern> pattern_;
  std::vector<double> values_;
};

/// Turns triplets whose positions are fixed into a `CscMatrix`, again and again. The positions are
/// sorted once; each set of values then costs one pass.
class TripletAssembler {
 public:
  /// For 0-based positions in the lower triangle, in any order and with duplicates allowed.
  static Result<TripletAssembler> create(int n, std::span<const int> rows,
                                         std::span<const int> cols);

  /// Fills the matrix with one value for each triplet. Duplicates are summed in input order.
  const CscMatrix& assemble(std::span<const double> values);

  /// The matrix as last assembled; all zero at first.
  [[nodiscard]] const CscMatrix& matrix() const { return matrix_; }

 private:
  TripletAssembler(CscMatrix matrix, std::vector<int> entry_of_triplet);

  CscMatrix matrix_;
  std::vector<int> entry_of_triplet_;
};

}  // namespace tivak
