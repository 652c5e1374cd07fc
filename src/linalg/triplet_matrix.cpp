/*
 * Stores sparse matrices as 1-based triplets of row, column and value, and multiplies them with
 * vectors. The pattern checks its indices once, at construction, and the loops then use them
 * unchecked. Products go through multiply, which scales y and then runs a Scatter, directly on
 * dense vectors or on flat copies in the scratch buffer of the space. Matrices of one space share
 * that buffer, so their products on flat copies must not overlap in time. Entries that repeat a
 * position add up in a product.
 */
#include "linalg/triplet_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "common/error.hpp"
#include "linalg/blas1.hpp"
#include "linalg/dense_vector.hpp"
#include "linalg/flat.hpp"

namespace velkin {
namespace {

// With a limit of 0 the range is empty, so even a single index is refused.
void require_within(const char* kind, std::span<const int> indices, int limit) {
  for (const int index : indices) {
    require(1 <= index && index <= limit, "{}: index {} is outside 1..{}", kind, index, limit);
  }
}

/// The entries of a product: entry k takes from x at `sources[k]` and adds to y at `targets[k]`.
struct Scatter {
  std::span<const int> targets;
  std::span<const int> sources;
  std::span<const double> values;
  bool mirrored;  ///< An entry off the diagonal also acts the other way round.

  /// `term(value, source)` is what an entry adds.
  template <class Term>
  void add_to(std::span<double> y, Term term) const {
    if (!mirrored) return add_runs_to(y, term);
    for (std::size_t k = 0; k < values.size(); ++k) {
      const int target = targets[k] - 1;
      const int source = sources[k] - 1;
      y[target] += term(values[k], source);
      // A diagonal entry is its own mirror and counts once. Entry (2, 1) = 3 with alpha = 1 and x
      // = (1, 10) adds 3 to y[1] and 30 to y[0].
      if (target != source) y[source] += term(values[k], target);
    }
  }

  /// A run of entries with one target, such as a dense row, is summed in a register.
  template <class Term>
  void add_runs_to(std::span<double> y, Term term) const {
    for (std::size_t k = 0; k < values.size();) {
      // Targets 1, 1, 2, 1 make three runs. The last one starts from the y stored by the first, so
      // entries may come in any order. As y is written only at the end of a run, x must not share
      // its memory.
      const int target = targets[k];
      double sum = y[target - 1];
      do {
        sum += term(values[k], sources[k] - 1);
      } while (++k < values.size() && targets[k] == target);
      y[target - 1] = sum;
    }
  }

  void add_product(double alpha, std::span<const double> x, std::span<double> y) const {
    add_to(y, [=](double value, int source) { return alpha * value * x[source]; });
  }
};

void multiply(const Scatter& matrix, double alpha, const Vector& x, double beta, Vector& y,
              std::vector<double>& scratch) {
  // Scaling comes first so that y is right even without entries, and is initialised before it is
  // read below.
  scale_or_clear(beta, y);
  if (matrix.values.empty()) return;

  const auto* dense_x = x.as<DenseVector>();
  auto* dense_y = y.as<DenseVector>();
  if (dense_x && dense_y) {
    if (!dense_x->homogeneous())
      return matrix.add_product(alpha, dense_x->values(), dense_y->values_mut());
    // All entries of x have one value, so the sources need no lookup: alpha = 2 and a scalar of 3
    // give 6, and an entry of 0.5 adds 3.
    const double factor = alpha * dense_x->scalar();
    return matrix.add_to(dense_y->values_mut(), [=](double value, int) { return factor * value; });
  }

  // The buffer is resized before the spans are taken, since growing may move it. Dimensions 4 and
  // 3 give seven numbers, the first four for x and the last three for y. The cast makes the sum a
  // std::size_t, beyond the range of int.
  scratch.resize(static_cast<std::size_t>(x.dim()) + y.dim());
  const auto flat_x = std::span(scratch).first(x.dim());
  const auto flat_y = std::span(scratch).last(y.dim());
  read_flat(x, flat_x);
  read_flat(y, flat_y);
  matrix.add_product(alpha, flat_x, flat_y);
  write_flat(y, flat_y);
}

/// Raises `norms` at each index to the size of that index's value.
/// The entries of a target of maxima; a target of another kind is refused before anything changes.
std::span<double> norms_of(const char* operation, Vector& norms) {
  // An empty target is accepted whatever its kind.
  if (norms.dim() == 0) return {};
  auto* dense = norms.as<DenseVector>();
  if (dense == nullptr) fail("{} requires a DenseVector argument", operation);
  return dense->values_mut();
}

void raise_norms(std::span<const int> indices, std::span<const double> values,
                 std::span<double> largest) {
  if (largest.empty()) return;
  for (std::size_t k = 0; k < values.size(); ++k) {
    double& norm = largest[indices[k] - 1];
    // A NaN value leaves the norm as it was, because std::max keeps its first argument when the
    // comparison is false.
    norm = std::max(norm, std::abs(values[k]));
  }
}

}  // namespace

TripletPattern::TripletPattern(const char* kind, int n_rows, int n_cols, std::vector<int> irows,
                               std::vector<int> jcols)
    : n_rows_(n_rows), n_cols_(n_cols), irows_(std::move(irows)), jcols_(std::move(jcols)) {
  // The checks read the members, as the parameters have been moved from.
  require(irows_.size() == jcols_.size(), "{}: irows/jcols length mismatch ({} and {})", kind,
          irows_.size(), jcols_.size());
  require(std::ssize(irows_) <= std::numeric_limits<int>::max(), "{}: too many entries", kind);
  require(n_rows >= 0 && n_cols >= 0, "{}: negative dimension in {} × {}", kind, n_rows, n_cols);
  // The loops above rely on these two checks: index − 1 then lies inside vectors whose lengths
  // Matrix has checked.
  require_within(kind, irows_, n_rows);
  require_within(kind, jcols_, n_cols);
}

bool TripletPattern::same_as(const TripletPattern& other) const {
  // The order of the entries counts: the same triplets listed differently are not the same
  // pattern.
  return this == &other || (n_rows_ == other.n_rows_ && n_cols_ == other.n_cols_ &&
                            irows_ == other.irows_ && jcols_ == other.jcols_);
}

GenTMatrixSpace::GenTMatrixSpace(int n_rows, int n_cols, std::vector<int> irows,
                                 std::vector<int> jcols)
    : TripletPattern("GenTMatrixSpace", n_rows, n_cols, std::move(irows), std::move(jcols)) {}

GenTMatrixSpacePtr GenTMatrixSpace::create(int n_rows, int n_cols, std::vector<int> irows,
                                           std::vector<int> jcols) {
  return std::make_shared<GenTMatrixSpace>(n_rows, n_cols, std::move(irows), std::move(jcols));
}

SymTMatrixSpace::SymTMatrixSpace(int dim, std::vector<int> irows, std::vector<int> jcols)
    : TripletPattern("SymTMatrixSpace", dim, dim, std::move(irows), std::move(jcols)) {}

SymTMatrixSpacePtr SymTMatrixSpace::create(int dim, std::vector<int> irows,
                                           std::vector<int> jcols) {
  return std::make_shared<SymTMatrixSpace>(dim, std::move(irows), std::move(jcols));
}

template <class Interface, class Space>
void TripletStorage<Interface, Space>::set_values(std::span<const double> values) {
  require(values.size() == values_.size(), "set_values: {} values for {} triplets", values.size(),
          values_.size());
  // values_mut comes after the size check, so a refused call changes neither the tag nor the
  // initialised mark.
  std::copy(values.begin(), values.end(), values_mut().begin());
}

template <class Interface, class Space>
std::span<double> TripletStorage<Interface, Space>::values_mut() {
  initialized_ = true;
  // The tag is renewed when the span is handed out, not when it is written. Finish writing before
  // using anything cached, and take a new span for later changes.
  this->renew_tag();
  return values_;
}

template <class Interface, class Space>
bool TripletStorage<Interface, Space>::has_valid_numbers_impl() const {
  // Magnitudes cannot cancel, so an infinity or NaN in any entry shows in the sum.
  return std::isfinite(blas1::asum(values_));
}

// The member templates are defined in this source file, so the two kinds in use are instantiated
// here for other files to link with.
template class TripletStorage<Matrix, GenTMatrixSpace>;
template class TripletStorage<SymMatrix, SymTMatrixSpace>;

GenTMatrix::GenTMatrix(const GenTMatrixSpacePtr& space)
    : TripletStorage(space, space->n_rows(), space->n_cols()) {}

GenTMatrix::GenTMatrix(const GenTMatrixSpacePtr& space, std::span<const double> values)
    : GenTMatrix(space) {
  set_values(values);
}

void GenTMatrix::mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const {
  multiply({irows(), jcols(), values(), /*mirrored=*/false}, alpha, x, beta, y, space()->scratch_);
}

void GenTMatrix::trans_mult_vector_impl(double alpha, const Vector& x, double beta,
                                        Vector& y) const {
  // Swapping the two index lists transposes the matrix. Runs now form over equal columns.
  multiply({jcols(), irows(), values(), /*mirrored=*/false}, alpha, x, beta, y, space()->scratch_);
}

void GenTMatrix::compute_row_amax_impl(Vector& rows_norms, bool /*init*/) const {
  raise_norms(irows(), values(), norms_of("GenTMatrix::compute_row_amax", rows_norms));
}

void GenTMatrix::compute_col_amax_impl(Vector& cols_norms, bool /*init*/) const {
  raise_norms(jcols(), values(), norms_of("GenTMatrix::compute_col_amax", cols_norms));
}

SymTMatrix::SymTMatrix(const SymTMatrixSpacePtr& space) : TripletStorage(space, space->dim()) {}

SymTMatrix::SymTMatrix(const SymTMatrixSpacePtr& space, std::span<const double> values)
    : SymTMatrix(space) {
  set_values(values);
}

void SymTMatrix::mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const {
  multiply({irows(), jcols(), values(), /*mirrored=*/true}, alpha, x, beta, y, space()->scratch_);
}

void SymTMatrix::compute_row_amax_impl(Vector& rows_norms, bool /*init*/) const {
  // The target ends up holding this matrix's maxima only, whether init was given or not.
  const std::span<double> largest = norms_of("SymTMatrix::compute_row_amax", rows_norms);
  std::ranges::fill(largest, 0.0);
  // Each entry stands for its mirror too, so it counts for both its indices: (3, 1) = −5 raises
  // the norms of rows 3 and 1 to at least 5.
  for (const auto indices : {irows(), jcols()}) raise_norms(indices, values(), largest);
}

}  // namespace velkin
