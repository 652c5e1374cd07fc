#include "tivak/numeric/refinement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "common/numeric.hpp"
#include "tivak/numeric/interleaved.hpp"
#include "tivak/numeric/lanes.hpp"

namespace tivak {
namespace {

constexpr int kMaxRefinementSteps = 10;
constexpr int kMaxStalls = 1;
constexpr double kMaxResidualGrowth = 100.0;
constexpr double kMaxSoundResidual = 1e-8;

/// The norms of W interleaved vectors of n entries.
template <int W>
std::array<double, W> two_norms(const double* x, std::size_t n) {
  // Several running sums for each, so that the additions do not wait for one another.
  constexpr std::size_t kSums = 8;
  std::array<double, kSums * W> sums{};
  for (; n >= kSums; n -= kSums, x += sums.size()) {
    for (std::size_t k = 0; k < sums.size(); ++k) sums[k] += x[k] * x[k];
  }
  std::array<double, W> norms{};
  for (std::size_t k = 0; k < sums.size(); ++k) norms[k % W] += sums[k];
  for (std::size_t k = 0; k < n * W; ++k) norms[k % W] += x[k] * x[k];
  for (double& norm : norms) norm = std::sqrt(norm);
  return norms;
}

double two_norm(std::span<const double> x) { return two_norms<1>(x.data(), x.size())[0]; }

/// r ← b − (A + E)·x for W interleaved vectors, with E the diagonal `shift`, or 0 if it is empty.
template <int W>
void residual(const CscMatrix& matrix, const double* x, const double* b, double* r,
              std::span<const double> shift = {}) {
  const std::ptrdiff_t n = matrix.n();
  const int* col_ptr = matrix.pattern().col_ptr.data();
  const int* row_idx = matrix.pattern().row_idx.data();
  const double* values = matrix.values().data();
  // A row of r collects its part of A·x until its own column, the last to add to it, is reached.
  std::fill_n(r, n * W, 0.0);
  for (std::ptrdiff_t j = 0; j < n; ++j) {
    const Lanes<W> x_j(x + j * W);
    Lanes<W> product(r + j * W);
    for (int k = col_ptr[j], end = col_ptr[j + 1]; k < end; ++k) {
      const std::ptrdiff_t i = row_idx[k];
      const double value = values[k];
      x_j.add_to(r + i * W, value);  // Overwritten below if i = j, so the diagonal counts once.
      product.add_multiple(value, x + i * W);
    }
    Lanes<W>(b + j * W).copy_to(r + j * W);
    product.subtract_from(r + j * W);
  }
  for (std::size_t j = 0; j < shift.size(); ++j) {
    for (std::size_t lane = 0; lane < W; ++lane) r[j * W + lane] -= shift[j] * x[j * W + lane];
  }
}

/// How far the refinement of one right-hand side has come.
class Progress {
 public:
  /// That of an unused lane, which has ended.
  Progress() = default;

  /// It ends once a residual is below `enough`, or at rounding level.
  Progress(double rhs_norm, std::size_t n, double enough)
      : tolerance_(
            std::max(std::sqrt(n) * velkin::kEpsilon * (rhs_norm > 0.0 ? rhs_norm : 1.0), enough)),
        goes_on_(true) {}

  [[nodiscard]] bool goes_on() const { return goes_on_; }

  /// Takes the residual norm of the next iterate, and returns whether that is the best one so far.
  /// The iteration goes on from the latest iterate, even if it is not.
  bool record(double norm) {
    if (!goes_on_) return false;
    const bool is_best = step_ == 0 || norm < best_norm_;
    if (is_best) best_norm_ = norm;
    stalls_ = is_best ? 0 : stalls_ + 1;
    const bool stuck = stalls_ > kMaxStalls || norm > kMaxResidualGrowth * best_norm_;
    goes_on_ = !stuck && !(best_norm_ < tolerance_) && ++step_ <= kMaxRefinementSteps;
    return is_best;
  }

 private:
  double tolerance_ = 0.0;
  bool goes_on_ = false;
  double best_norm_ = 0.0;
  int step_ = 0;
  int stalls_ = 0;
};

/// Refines up to W right-hand sides in step. The lane of one that has ended runs on, unheeded.
template <int W>
void refine_block(const CscMatrix& matrix, const NumericFactor& factor, std::span<double> block,
                  RefinementWorkspace& workspace, double enough, std::span<const double> shift) {
  const std::size_t n = factor.n();
  double* const b = workspace.vectors.at_least(3 * n * W);
  double* const x = b + n * W;
  double* const r = x + n * W;

  interleave<W>(block, n, b);
  const auto rhs_norms = two_norms<W>(b, n);
  std::array<Progress, W> progress;
  for (std::size_t lane = 0; lane < block.size() / n; ++lane)
    progress[lane] = {rhs_norms[lane], n, enough};

  solve_interleaved(factor, W, b, x, workspace.solve);
  while (true) {
    residual<W>(matrix, x, b, r, shift);
    const auto norms = two_norms<W>(r, n);
    std::bitset<W> is_best;
    for (int lane = 0; lane < W; ++lane) is_best[lane] = progress[lane].record(norms[lane]);
    if (is_best.any()) deinterleave<W>(x, n, block, is_best);
    if (std::ranges::none_of(progress, &Progress::goes_on)) return;

    solve_interleaved(factor, W, r, r, workspace.solve);
    for (std::size_t k = 0; k < n * W; ++k) x[k] += r[k];
  }
}

/// Refines each right-hand side of (A + E)·x = b until its residual is below `enough`, or as far as
/// it goes; E is the diagonal `shift`, or 0 if that is empty.
void refine(const CscMatrix& matrix, const NumericFactor& factor, std::span<double> rhs,
            RefinementWorkspace& workspace, double enough, std::span<const double> shift = {}) {
  for_each_block(rhs, factor.n(), [&]<int W>(std::span<double> block) {
    refine_block<W>(matrix, factor, block, workspace, enough, shift);
  });
}

}  // namespace

void solve_refined(const CscMatrix& matrix, const NumericFactor& factor, std::span<double> rhs,
                   RefinementWorkspace& workspace) {
  refine(matrix, factor, rhs, workspace, 0.0);
}

namespace {

/// NaN if any value is NaN.
double max_magnitude(std::span<const double> values) {
  double largest = 0.0;
  for (const double value : values) {
    if (std::isnan(value)) return value;
    largest = std::max(largest, std::abs(value));
  }
  return largest;
}

}  // namespace

double infinity_norm(const CscMatrix& matrix) {
  const Pattern& pattern = matrix.pattern();
  const std::span<const double> values = matrix.values();
  std::vector<double> row_sums(matrix.n(), 0.0);
  for (int j = 0; j < matrix.n(); ++j) {
    for (int k = pattern.col_ptr[j]; k < pattern.col_ptr[j + 1]; ++k) {
      const int i = pattern.row_idx[k];
      row_sums[i] += std::abs(values[k]);
      if (i != j) row_sums[j] += std::abs(values[k]);
    }
  }
  return max_magnitude(row_sums);
}

/// The refinement above stops once the residual is small beside b in the 2-norm, which for a large
/// system can leave more than this bound.
bool refine_to_backward_stability(const CscMatrix& matrix, double norm, const NumericFactor& factor,
                                  std::span<const double> b, std::span<double> x,
                                  RefinementWorkspace& workspace) {
  constexpr double kMaxBackwardError = 16 * velkin::kEpsilon;
  constexpr int kMaxFurtherSteps = 5;
  std::vector<double> r(b.size());
  double least = velkin::kInfinity;
  for (int step = 0;; ++step) {
    residual<1>(matrix, x.data(), b.data(), r.data());
    const double size = max_magnitude(r);
    if (size == 0.0) return true;  // Also for b = 0, where the ratio is not defined.
    const double error = size / (norm * max_magnitude(x) + max_magnitude(b));
    if (error <= kMaxBackwardError) return true;
    if (!(error < least) || step == kMaxFurtherSteps) return false;
    least = error;
    solve_multi(factor, r, workspace.solve);
    for (std::size_t i = 0; i < b.size(); ++i) x[i] += r[i];
  }
}

namespace {

/// A fixed vector with a part in every direction: entries uniform in [-0.5, 0.5].
std::vector<double> probe(std::size_t n) {
  std::vector<double> v(n);
  std::minstd_rand random;
  for (double& entry : v) entry = static_cast<double>(random()) / std::minstd_rand::max() - 0.5;
  return v;
}

/// Calls scale(i, s) with the factor s of S for each row i of A.
template <class Scale>
void for_each_row(const NumericFactor& factor, const Scale& scale) {
  for (int k = 0; k < factor.n(); ++k) scale(factor.perm[k], factor.scaling.factors[k]);
}

/// Whether the refined solution of A·x = b leaves a residual that is small beside b, both measured
/// where the matrix is scaled (`scaled_norm` is that of b).
bool solves(const CscMatrix& matrix, const NumericFactor& factor, std::span<const double> b,
            double scaled_norm, RefinementWorkspace& workspace,
            std::span<const double> shift = {}) {
  const std::vector<double>& scale = factor.scaling.factors;
  const double sound_residual = kMaxSoundResidual * scaled_norm;
  // Refinement keeps the iterate whose residual is least. Once that residual is below this, its
  // scaled norm passes the test, and so would that of any better iterate of a longer refinement.
  const double largest_scale = scale.empty() ? 0.0 : std::ranges::max(scale);
  const double enough = sound_residual / largest_scale;
  std::vector<double> x(b.begin(), b.end());
  refine(matrix, factor, x, workspace, std::isfinite(enough) ? enough : 0.0, shift);
  std::vector<double> r(b.size());
  residual<1>(matrix, x.data(), b.data(), r.data(), shift);
  for_each_row(factor, [&r](int i, double s) { r[i] *= s; });
  return two_norm(r) <= sound_residual;
}

}  // namespace

bool factor_is_sound(const CscMatrix& matrix, const NumericFactor& factor,
                     RefinementWorkspace& workspace, Shifted shifted) {
  std::vector<double> b = probe(factor.n());
  const double scaled_norm = two_norm(b);
  for_each_row(factor, [&b](int i, double s) { b[i] /= s; });
  // What the factor added where it raised zero pivots, by the rows of A: S·A·S + F = S·(A + E)·S.
  std::vector<double> shift;
  if (shifted == Shifted::Yes && !factor.shift.empty()) {
    shift.resize(factor.shift.size());
    for (int p = 0; p < factor.n(); ++p) {
      const double s = factor.scaling.factors[p];
      shift[factor.perm[p]] = factor.shift[p] / (s * s);
    }
  }
  return solves(matrix, factor, b, scaled_norm, workspace, shift);
}

bool factor_solves_consistent_systems(const CscMatrix& matrix, const NumericFactor& factor,
                                      RefinementWorkspace& workspace) {
  // The probe is the solution of the scaled system, whose matrix is S·A·S: x = S·probe.
  std::vector<double> x = probe(factor.n());
  for_each_row(factor, [&x](int i, double s) { x[i] *= s; });
  std::vector<double> b(x.size());
  matrix.mul_vec(x, b);
  std::vector<double> scaled_b = b;
  for_each_row(factor, [&scaled_b](int i, double s) { scaled_b[i] *= s; });
  return solves(matrix, factor, b, two_norm(scaled_b), workspace);
}

}  // namespace tivak
