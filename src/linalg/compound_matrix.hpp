#pragma once

#include <vector>

#include "linalg/matrix.hpp"

namespace velkin {

/// The shape of a grid of blocks.
struct CompoundMatrixSpace {
  std::vector<int> block_rows;  ///< The height of each block row.
  std::vector<int> block_cols;  ///< The width of each block column.

  [[nodiscard]] int n_comps_rows() const { return static_cast<int>(block_rows.size()); }
  [[nodiscard]] int n_comps_cols() const { return static_cast<int>(block_cols.size()); }
  [[nodiscard]] int total_n_rows() const;
  [[nodiscard]] int total_n_cols() const;
};

/// A grid of shared matrices, in which an absent block is zero.
///
/// A compound vector with one component for each block row (or column) is used block by block. Any
/// other vector goes whole to the first block row (or column), and the others must then be empty.
class CompoundMatrix final : public Matrix {
 public:
  explicit CompoundMatrix(CompoundMatrixSpace space);

  [[nodiscard]] const CompoundMatrixSpace& space() const { return space_; }
  /// Null for an absent block.
  [[nodiscard]] const Matrix* comp(int row, int col) const;
  void set_comp(int row, int col, MatrixPtr block);

  /// True for a square grid with exactly its diagonal blocks present.
  [[nodiscard]] bool diagonal() const;

 private:
  [[nodiscard]] std::size_t slot(int row, int col) const;
  template <class Visit>
  void for_each_block(Visit visit) const;
  void require_row_layout(const Vector& v) const;
  void require_col_layout(const Vector& v) const;

  void mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const override;
  void trans_mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const override;
  void compute_row_amax_impl(Vector& rows_norms, bool init) const override;
  void compute_col_amax_impl(Vector& cols_norms, bool init) const override;
  bool has_valid_numbers_impl() const override;

  CompoundMatrixSpace space_;
  std::vector<MatrixPtr> comps_;  ///< Row by row.
};

}  // namespace velkin
