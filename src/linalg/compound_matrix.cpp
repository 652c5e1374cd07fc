/*
 * Treats a grid of optional blocks as one matrix, with an empty slot standing for zero. Each
 * operation checks that the vectors suit the grid, then walks the present blocks with
 * `for_each_block` and hands each one its piece of the vectors through `part`. The blocks add to
 * or raise what is already in the result, so several blocks in a row or column combine.
 */
#include "linalg/compound_matrix.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "common/error.hpp"
#include "linalg/compound_vector.hpp"

namespace velkin {
namespace {

bool matches(const Vector& v, int n_blocks) {
  const auto* compound = v.as<CompoundVector>();
  return compound != nullptr && compound->n_comps() == n_blocks;
}

/// What block `i` of `n_blocks` sees of a vector.
const Vector& part(const Vector& v, int i, int n_blocks) {
  // A vector that is not split into `n_blocks` goes to the block whole. In a grid with one block
  // column, a nested compound block can thus receive a vector of three components intact.
  return matches(v, n_blocks) ? as_compound(v).comp(i) : v;
}

Vector& part(Vector& v, int i, int n_blocks) {
  return matches(v, n_blocks) ? as_compound(v).comp_mut(i) : v;
}

}  // namespace

int CompoundMatrixSpace::total_n_rows() const {
  return std::reduce(block_rows.begin(), block_rows.end());
}

int CompoundMatrixSpace::total_n_cols() const {
  return std::reduce(block_cols.begin(), block_cols.end());
}

// The totals are read before `space` is moved from, as the base is initialised first. `comps_`
// takes its size from `space_`, so `space_` must be declared ahead of it.
CompoundMatrix::CompoundMatrix(CompoundMatrixSpace space)
    : Matrix(space.total_n_rows(), space.total_n_cols()),
      space_(std::move(space)),
      comps_(space_.block_rows.size() * space_.block_cols.size()) {}

std::size_t CompoundMatrix::slot(int row, int col) const {
  require(0 <= row && row < space_.n_comps_rows() && 0 <= col && col < space_.n_comps_cols(),
          "CompoundMatrix: no block ({}, {}) in a grid of {} × {}", row, col, space_.n_comps_rows(),
          space_.n_comps_cols());
  // The blocks are stored row by row: in a 2 × 3 grid, block (1, 2) is at 1 · 3 + 2 = 5.
  return row * space_.block_cols.size() + col;
}

const Matrix* CompoundMatrix::comp(int row, int col) const { return comps_[slot(row, col)].get(); }

void CompoundMatrix::set_comp(int row, int col, MatrixPtr block) {
  // A null `block` empties the slot. The tag is renewed because results remembered under the old
  // one describe the former blocks.
  comps_[slot(row, col)] = std::move(block);
  renew_tag();
}

/// Visits the blocks that are present, row by row.
template <class Visit>
void CompoundMatrix::for_each_block(Visit visit) const {
  for (int row = 0; row < space_.n_comps_rows(); ++row) {
    for (int col = 0; col < space_.n_comps_cols(); ++col) {
      if (const Matrix* block = comp(row, col)) visit(row, col, *block);
    }
  }
}

bool CompoundMatrix::diagonal() const {
  int on_diagonal = 0;
  int off_diagonal = 0;
  for_each_block(
      [&](int row, int col, const Matrix&) { ++(row == col ? on_diagonal : off_diagonal); });
  // Comparing with both counts also demands a square grid: 2 × 3 with blocks (0, 0) and (1, 1)
  // fails, having 2 on the diagonal but 3 columns.
  return off_diagonal == 0 && on_diagonal == space_.n_comps_rows() &&
         on_diagonal == space_.n_comps_cols();
}

void CompoundMatrix::require_row_layout(const Vector& v) const {
  if (matches(v, space_.n_comps_rows())) return;
  // An unsplit vector can serve block row 0 only, so it is accepted as long as no other row holds
  // a block.
  for_each_block([](int row, int, const Matrix&) {
    require(row == 0, "CompoundMatrix: the vector has no component for block row {}", row);
  });
}

void CompoundMatrix::require_col_layout(const Vector& v) const {
  if (matches(v, space_.n_comps_cols())) return;
  for_each_block([](int, int col, const Matrix&) {
    require(col == 0, "CompoundMatrix: the vector has no component for block column {}", col);
  });
}

void CompoundMatrix::mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const {
  require_col_layout(x);
  require_row_layout(y);
  // `beta` is applied once, up front, and the blocks then add with 1.0. Passing it on would scale
  // a piece of `y` once per block in its row, and not at all in a row without blocks.
  scale_or_clear(beta, y);
  for_each_block([&](int row, int col, const Matrix& block) {
    block.mult_vector(alpha, part(x, col, space_.n_comps_cols()), 1.0,
                      part(y, row, space_.n_comps_rows()));
  });
}

void CompoundMatrix::trans_mult_vector_impl(double alpha, const Vector& x, double beta,
                                            Vector& y) const {
  // Under transposition the roles swap: `x` is split by block rows and `y` by block columns.
  require_row_layout(x);
  require_col_layout(y);
  scale_or_clear(beta, y);
  for_each_block([&](int row, int col, const Matrix& block) {
    block.trans_mult_vector(alpha, part(x, row, space_.n_comps_rows()), 1.0,
                            part(y, col, space_.n_comps_cols()));
  });
}

void CompoundMatrix::compute_row_amax_impl(Vector& rows_norms, bool /*init*/) const {
  require_row_layout(rows_norms);
  for_each_block([&](int row, int, const Matrix& block) {
    // Starting afresh in each block would lose the maxima that earlier blocks of the same row have
    // left.
    block.compute_row_amax(part(rows_norms, row, space_.n_comps_rows()), /*init=*/false);
  });
}

void CompoundMatrix::compute_col_amax_impl(Vector& cols_norms, bool /*init*/) const {
  require_col_layout(cols_norms);
  for_each_block([&](int, int col, const Matrix& block) {
    block.compute_col_amax(part(cols_norms, col, space_.n_comps_cols()), /*init=*/false);
  });
}

bool CompoundMatrix::has_valid_numbers_impl() const {
  return std::all_of(comps_.begin(), comps_.end(),
                     [](const MatrixPtr& block) { return !block || block->has_valid_numbers(); });
}

}  // namespace velkin
