/*
 * Applies a 0/1 matrix, stored only as a list of positions, by scattering short vectors into long
 * ones and gathering them back. The space checks the positions once, so the kernels index with
 * them unchecked. Products return early when a homogeneous operand contributes nothing, and the
 * quotient kernels fuse division and product into one loop, leaving some homogeneous operands to
 * the base class.
 */
#include "linalg/expansion_matrix.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

#include "common/error.hpp"
#include "linalg/dense_vector.hpp"
#include "linalg/entries.hpp"

namespace velkin {
namespace {

using detail::with_entries;

// `AnyVector` is deduced with its const, so a const argument gives a const result and an output
// stays writable.
template <class AnyVector>
auto& dense(AnyVector& v) {
  auto* result = v.template as<DenseVector>();
  if (result == nullptr) fail("ExpansionMatrix only supports DenseVector inputs/outputs");
  return *result;
}

/// Whether alpha·v is known to be zero without a look at its entries.
bool vanishes(double alpha, const DenseVector& v) {
  // Explicit zeros are not detected. An infinite alpha times 0 is NaN, which compares unequal, so
  // that case still reaches the loop.
  return v.homogeneous() && alpha * v.scalar() == 0.0;
}

}  // namespace

ExpansionMatrixSpace::ExpansionMatrixSpace(int n_large, int n_small, std::span<const int> positions,
                                           int offset)
    : n_large_(n_large) {
  require(n_large >= 0, "ExpansionMatrixSpace: negative dimension {}", n_large);
  require(std::ssize(positions) == n_small, "ExpansionMatrixSpace: {} positions for {} entries",
          positions.size(), n_small);
  expanded_pos_.reserve(positions.size());
  for (const int given : positions) {
    // Subtracts in 64 bits, as the difference of two ints may not fit in an int. With offset 1,
    // positions 1 to n become 0 to n − 1.
    const std::int64_t position = std::int64_t{given} - offset;
    require(0 <= position && position < n_large,
            "ExpansionMatrixSpace: position {} is outside a vector of dimension {}", position,
            n_large);
    expanded_pos_.push_back(static_cast<int>(position));
  }
}

ExpansionMatrixSpacePtr ExpansionMatrixSpace::create(int n_large, int n_small,
                                                     std::span<const int> positions, int offset) {
  return std::make_shared<ExpansionMatrixSpace>(n_large, n_small, positions, offset);
}

std::span<const int> ExpansionMatrixSpace::compressed_pos() const {
  // Emptiness marks the map as not yet built. For `n_large` = 5 and positions {3, 1} it becomes
  // {−1, 1, −1, 0, −1}.
  if (compressed_pos_.empty()) {
    compressed_pos_.assign(n_large_, -1);
    for (int i = 0; i < n_small(); ++i) compressed_pos_[expanded_pos_[i]] = i;
  }
  return compressed_pos_;
}

ExpansionMatrix::ExpansionMatrix(ExpansionMatrixSpacePtr space)
    : Matrix(space->n_large(), space->n_small()), space_(std::move(space)) {}

ExpansionMatrix::ExpansionMatrix(int n_large, std::span<const int> positions)
    : ExpansionMatrix(
          ExpansionMatrixSpace::create(n_large, static_cast<int>(positions.size()), positions)) {}

void ExpansionMatrix::mult_vector_impl(double alpha, const Vector& x, double beta,
                                       Vector& y) const {
  const DenseVector& small = dense(x);
  DenseVector& large = dense(y);
  scale_or_clear(beta, large);
  // Returning before `values_mut` spares y from being written out when there is nothing to add.
  if (n_cols() == 0 || vanishes(alpha, small)) return;
  with_entries(
      [alpha, positions = expanded_pos(), out = large.values_mut()](auto in) {
        // Adds rather than assigns, so positions that occur twice accumulate.
        for (std::size_t i = 0; i < positions.size(); ++i) out[positions[i]] += alpha * in[i];
      },
      small);
}

void ExpansionMatrix::trans_mult_vector_impl(double alpha, const Vector& x, double beta,
                                             Vector& y) const {
  const DenseVector& large = dense(x);
  DenseVector& small = dense(y);
  scale_or_clear(beta, small);
  if (n_cols() == 0 || vanishes(alpha, large)) return;
  // `old` is captured before `values_for_overwrite` makes y explicit, so a homogeneous y is read
  // as its scalar without being written out first.
  with_entries(
      [alpha, &small, positions = expanded_pos()](auto in, auto old) {
        const auto out = small.values_for_overwrite();
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = alpha * in[positions[i]] + old[i];
      },
      large, small);
}

void ExpansionMatrix::compute_row_amax_impl(Vector& rows_norms, bool /*init*/) const {
  const auto norms = dense(rows_norms).values_mut();
  // A row named by a position holds a 1; the other rows are zero and keep their norm. `fmax` also
  // replaces a NaN norm by 1.
  for (const int position : expanded_pos()) norms[position] = std::fmax(norms[position], 1.0);
}

void ExpansionMatrix::compute_col_amax_impl(Vector& cols_norms, bool /*init*/) const {
  // Every column has exactly one 1, so no position needs to be looked at.
  raise_entries_to(1.0, cols_norms);
}

// The entries are implied ones, so there is no stored number to check.
bool ExpansionMatrix::has_valid_numbers_impl() const { return true; }

// Adds alpha·P·(z/s) to x without a temporary for the quotient. With alpha = 2, z = 3, s = 4 and
// position 5, `out[5]` grows by 1.5.
void ExpansionMatrix::add_mult_quotient_impl(double alpha, const Vector& s, const Vector& z,
                                             Vector& x) const {
  const DenseVector& bottom = dense(s);
  const DenseVector& top = dense(z);
  if (bottom.homogeneous()) return Matrix::add_mult_quotient_impl(alpha, s, z, x);
  const auto out = dense(x).values_mut();
  // Leaves before any division, so a zero in s cannot turn 0/0 into NaN here.
  if (vanishes(alpha, top)) return;
  with_entries(
      [alpha, out, positions = expanded_pos(), slack = bottom.values()](auto in) {
        for (std::size_t i = 0; i < positions.size(); ++i)
          out[positions[i]] += alpha * in[i] / slack[i];
      },
      top);
}

// Computes x = (r + alpha·z·Pᵀd) / s entry by entry. With r = 1, alpha = −1, z = 2, d = 3 and s =
// 4 the entry is (1 − 6) / 4 = −1.25.
void ExpansionMatrix::trans_mult_quotient_update_impl(double alpha, const Vector& s,
                                                      const Vector& r, const Vector& z,
                                                      const Vector& d, Vector& x) const {
  const DenseVector& bottom = dense(s);
  const DenseVector& shift = dense(r);
  const DenseVector& weight = dense(z);
  const DenseVector& large = dense(d);
  if (bottom.homogeneous() || large.homogeneous()) {
    return Matrix::trans_mult_quotient_update_impl(alpha, s, r, z, d, x);
  }
  DenseVector& result = dense(x);
  // With the product known to be zero only r/s remains, and the final 0 means the old x is not
  // read.
  if (shift.homogeneous() && vanishes(alpha, weight))
    return result.add_vector_quotient(1.0, r, s, 0.0);
  with_entries(
      [alpha, &result, positions = expanded_pos(), slack = bottom.values(), step = large.values()](
          auto rs, auto zs) {
        const auto out = result.values_for_overwrite();
        for (std::size_t i = 0; i < out.size(); ++i) {
          out[i] = (rs[i] + alpha * zs[i] * step[positions[i]]) / slack[i];
        }
      },
      shift, weight);
}

}  // namespace velkin
