/*
 * Maps the blocks of an augmented system to one triplet list and one flat vector. The constructor
 * records the shared patterns and checks that they fit together; positions and values are then
 * produced separately from that record. The two must emit the blocks in exactly the same order,
 * because a value belongs to the position with the same index. Unknowns and right-hand sides are
 * laid out as x, s, c, d, which differs from the order of the blocks in the triplet list.
 */
#include "linsol/aug_layout.hpp"

#include <bit>
#include <cstdint>
#include <limits>

#include "common/error.hpp"
#include "common/large_vector.hpp"
#include "linalg/dense_vector.hpp"
#include "linalg/diag_matrix.hpp"
#include "linalg/flat.hpp"

namespace velkin {
namespace {

// A null pointer and a matrix of another type end in the same failure, so callers may pass the
// system's pointer unchecked.
const GenTMatrix& jacobian(const Matrix* matrix) {
  const auto* triplets = matrix != nullptr ? matrix->as<GenTMatrix>() : nullptr;
  if (triplets == nullptr) {
    fail(
        "internal error: entered unreachable code: StdAugSystemSolver: J_c / J_d must be "
        "GenTMatrix in v1.0");
  }
  return *triplets;
}

// Returns a reference into `w`, valid only while that matrix keeps its diagonal.
const DenseVector& hessian_diagonal(const SymMatrix& w) {
  const auto* matrix = w.as<DiagMatrix>();
  if (matrix == nullptr) {
    fail(
        "internal error: entered unreachable code: StdAugSystemSolver: W must be a SymTMatrix or "
        "DiagMatrix in v1.0");
  }
  require(matrix->has_diag(), "DiagMatrix W has no diagonal set");
  const auto* diagonal = matrix->diag().as<DenseVector>();
  if (diagonal == nullptr)
    fail("StdAugSystemSolver: DiagMatrix W diagonal must be DenseVector in v1.0");
  return *diagonal;
}

/// Overwrites an array from the front, and notices whether that changes it.
class ValueWriter {
 public:
  explicit ValueWriter(std::span<double> values) : rest_(values) {}

  [[nodiscard]] bool changed() const { return changed_bits_ != 0; }

  void repeat(double value, int count) {
    write(count, [value](std::size_t) { return value; });
  }

  // The values are multiplied even for a factor of 1, which keeps one path for W and the
  // Jacobians.
  void scaled(double factor, std::span<const double> values) {
    write(values.size(), [=](std::size_t k) { return factor * values[k]; });
  }

  /// sign·(delta + d), where a null d is zero.
  void diagonal(double sign, double delta, const Vector* d, int dim) {
    if (d == nullptr) return repeat(sign * delta, dim);
    require(d->dim() == dim, "StdAugSystemSolver: a diagonal has dimension {}, not {}", d->dim(),
            dim);
    for (const DenseVector& leaf : d->leaves()) {
      // A homogeneous leaf is described by one scalar, so its entries need not be read. With sign
      // -1, delta 0.5 and scalar 2, the value -2.5 is repeated.
      if (leaf.homogeneous()) {
        repeat(sign * (delta + leaf.scalar()), leaf.dim());
      } else {
        write(leaf.dim(),
              [=, entries = leaf.values()](std::size_t i) { return sign * (delta + entries[i]); });
      }
    }
  }

 private:
  template <class Value>
  void write(std::size_t count, Value value) {
    // Only an overrun is caught. If fewer values than slots are written, the tail keeps its old
    // contents and does not count as a change.
    require(count <= rest_.size(), "StdAugSystemSolver: more values than triplets");
    double* const out = rest_.data();
    std::uint64_t changed_bits = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const double fresh = value(k);
      // Comparing bits instead of numbers makes 0.0 and -0.0 differ, while a NaN with the same
      // bits counts as unchanged. Differences are gathered with OR, so the loop needs no branch.
      changed_bits |= std::bit_cast<std::uint64_t>(fresh) ^ std::bit_cast<std::uint64_t>(out[k]);
      out[k] = fresh;
    }
    changed_bits_ |= changed_bits;
    rest_ = rest_.subspan(count);
  }

  std::span<double> rest_;
  std::uint64_t changed_bits_ = 0;
};

}  // namespace

AugLayout::AugLayout(const AugSystem& system)
    : j_c_(jacobian(system.j_c).space()), j_d_(jacobian(system.j_d).space()) {
  // Both Jacobians and W act on x, so they must agree on its dimension; `n_x` itself is taken from
  // J_c.
  require(j_d_->n_cols() == n_x() && (system.w == nullptr || system.w->dim() == n_x()),
          "StdAugSystemSolver: W, J_c and J_d differ in the number of variables");
  if (system.w != nullptr) {
    if (const auto* triplets = system.w->as<SymTMatrix>()) {
      w_ = triplets->space();
    } else {
      // A diagonal W of dimension 0 adds no entries and is recorded like an absent one.
      diagonal_w_ = hessian_diagonal(*system.w).dim() > 0;
    }
  }
  // Triplet indices and counts are held as int elsewhere, so the total, summed as `std::size_t`,
  // must fit into one.
  require(nonzeros() <= std::numeric_limits<int>::max(), "StdAugSystemSolver: too many entries");
}

std::size_t AugLayout::nonzeros() const {
  const std::size_t in_w = w_ ? w_->nnz() : (diagonal_w_ ? n_x() : 0);
  return in_w + j_c_->nnz() + j_d_->nnz() + n_x() + n_c() + std::size_t{3} * n_d();
}

bool AugLayout::same_as(const AugLayout& other) const {
  // When either pattern is null, the pointers are compared, which is true only if both are null.
  // `diagonal_w_` then tells a diagonal W from an absent one.
  const bool same_w = w_ && other.w_ ? w_->same_as(*other.w_) : w_ == other.w_;
  return same_w && diagonal_w_ == other.diagonal_w_ && j_c_->same_as(*other.j_c_) &&
         j_d_->same_as(*other.j_d_);
}

TripletPositions AugLayout::positions() const {
  TripletPositions result;
  reserve_large(result.rows, nonzeros());
  reserve_large(result.cols, nonzeros());
  const auto add_pattern = [&result](int row_offset, const TripletPattern& pattern) {
    for (const int row : pattern.irows()) result.rows.push_back(row_offset + row);
    result.cols.insert(result.cols.end(), pattern.jcols().begin(), pattern.jcols().end());
  };
  const auto add_diagonal = [&result](int row_offset, int col_offset, int length) {
    for (int i = 1; i <= length; ++i) {
      result.rows.push_back(row_offset + i);
      result.cols.push_back(col_offset + i);
    }
  };

  // With n_x = 3, n_d = 2 and n_c = 1 the offsets are 3, 5 and 6, so s takes indices 4 and 5, c
  // takes 6, and d takes 7 and 8.
  const int s_offset = n_x();
  const int c_offset = s_offset + n_d();
  const int d_offset = c_offset + n_c();
  if (w_) add_pattern(0, *w_);
  // A diagonal W and the x diagonal use the same positions but remain separate triplets, which
  // relies on repeats being added up.
  if (diagonal_w_) add_diagonal(0, 0, n_x());
  add_diagonal(0, 0, n_x());
  add_diagonal(s_offset, s_offset, n_d());
  add_pattern(c_offset, *j_c_);
  add_diagonal(c_offset, c_offset, n_c());
  add_pattern(d_offset, *j_d_);
  // The coupling lies below the diagonal, at (7, 4) and (8, 5) for the sizes above. The Jacobians
  // are likewise listed in one triangle only.
  add_diagonal(d_offset, s_offset, n_d());
  add_diagonal(d_offset, d_offset, n_d());
  return result;
}

// The system must have the layout recorded here, including the kind of W. The comparison is with
// what `values` held before, so the result is meaningful only if the caller keeps the array
// between calls.
bool AugLayout::write_values(const AugSystem& system, std::span<double> values) const {
  ValueWriter writer(values);
  if (w_) writer.scaled(system.w_factor, system.w->as<SymTMatrix>()->values());
  if (diagonal_w_) writer.scaled(system.w_factor, hessian_diagonal(*system.w).values());
  // `w_factor` scales W alone; the shift and the extra diagonal are written unscaled in their own
  // slots.
  writer.diagonal(1.0, system.delta_x, system.d_x, n_x());
  writer.diagonal(1.0, system.delta_s, system.d_s, n_d());
  writer.scaled(1.0, jacobian(system.j_c).values());
  // The c and d diagonals enter negated, as −(delta + d).
  writer.diagonal(-1.0, system.delta_c, system.d_c, n_c());
  writer.scaled(1.0, jacobian(system.j_d).values());
  writer.repeat(-1.0, n_d());
  writer.diagonal(-1.0, system.delta_d, system.d_d, n_d());
  return writer.changed();
}

// `flat` must hold exactly `dim` entries: the d block is taken from the end, and would not follow
// c directly in a longer span.
void AugLayout::flatten(const AugRhs& blocks, std::span<double> flat) const {
  read_flat(blocks.x, flat.first(n_x()));
  read_flat(blocks.s, flat.subspan(n_x(), n_d()));
  read_flat(blocks.c, flat.subspan(n_x() + n_d(), n_c()));
  read_flat(blocks.d, flat.last(n_d()));
}

// Uses the same slices as `flatten`, so a change to the order must be made in both and in the
// offsets of `positions`.
void AugLayout::unflatten(std::span<const double> flat, const AugSolution& blocks) const {
  write_flat(blocks.x, flat.first(n_x()));
  write_flat(blocks.s, flat.subspan(n_x(), n_d()));
  write_flat(blocks.c, flat.subspan(n_x() + n_d(), n_c()));
  write_flat(blocks.d, flat.last(n_d()));
}

}  // namespace velkin
