#include "tivak/numeric/refinement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "common/numeric.hpp"

namespace tivak {
namespace {

constexpr int kMaxRefinementSteps = 10;
constexpr int kMaxStalls = 1;
constexpr double kMaxResidualGrowth = 100.0;
constexpr double kMaxSoundResidual = 1e-8;

/// Several running sums, so that the additions do not wait for one another.
double two_norm(std::span<const double> x) {
  constexpr std::size_t kSums = 8;
  std::array<double, kSums> sums{};
  for (; x.size() >= kSums; x = x.subspan(kSums)) {
    for (std::size_t k = 0; k < kSums; ++k) sums[k] += x[k] * x[k];
  }
  return std::sqrt(std::inner_product(x.begin(), x.end(), x.begin(),
                                      std::accumulate(sums.begin(), sums.end(), 0.0)));
}

/// r ← b − A·x.
void residual(const CscMatrix& matrix, std::span<const double> x, std::span<const double> b,
              std::span<double> r) {
  matrix.mul_vec(x, r);
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = b[i] - r[i];
}

/// The refinement of one right-hand side. The caller applies the factor to `pending` and then calls
/// `advance`, for as long as that returns true.
class Refinement {
 public:
  static constexpr std::size_t kVectors = 3;

  Refinement() = default;

  /// `column` holds b now, and the best iterate later. `scratch` has room for `kVectors` like it.
  Refinement(std::span<double> column, double* scratch)
      : best_(column),
        b_(scratch, column.size()),
        r_(scratch + column.size(), column.size()),
        x_(scratch + 2 * column.size(), column.size()) {
    std::copy(column.begin(), column.end(), b_.begin());
    const double norm = two_norm(b_);
    tolerance_ = std::sqrt(b_.size()) * velkin::kEpsilon * (norm > 0.0 ? norm : 1.0);
  }

  [[nodiscard]] double* pending() const { return step_ == 0 ? best_.data() : r_.data(); }

  bool advance(const CscMatrix& matrix) {
    if (step_ == 0) {
      best_norm_ = residual_norm(matrix, best_);
    } else if (!apply_correction(matrix)) {
      return false;
    }
    return !(best_norm_ < tolerance_) && ++step_ <= kMaxRefinementSteps;
  }

 private:
  double residual_norm(const CscMatrix& matrix, std::span<const double> x) {
    residual(matrix, x, b_, r_);
    return two_norm(r_);
  }

  /// The iteration goes on from the latest iterate, even if that is not the best.
  bool apply_correction(const CscMatrix& matrix) {
    const std::span<const double> latest = stalls_ == 0 ? best_ : x_;
    for (std::size_t i = 0; i < x_.size(); ++i) x_[i] = latest[i] + r_[i];
    const double norm = residual_norm(matrix, x_);
    if (norm < best_norm_) {
      std::copy(x_.begin(), x_.end(), best_.begin());
      best_norm_ = norm;
      stalls_ = 0;
      return true;
    }
    return ++stalls_ <= kMaxStalls && !(norm > kMaxResidualGrowth * best_norm_);
  }

  std::span<double> best_;
  std::span<double> b_;
  std::span<double> r_;
  std::span<double> x_;
  double tolerance_ = 0.0;
  double best_norm_ = 0.0;
  int step_ = 0;
  int stalls_ = 0;
};

/// Refines up to `kMaxSolveWidth` right-hand sides, with one solve a round for all that go on.
void refine_block(const CscMatrix& matrix, const NumericFactor& factor, std::span<double> block,
                  RefinementWorkspace& workspace) {
  const std::size_t n = factor.n();
  double* scratch = workspace.vectors.at_least(Refinement::kVectors * block.size());
  std::array<Refinement, kMaxSolveWidth> active;
  std::size_t count = block.size() / n;
  for (std::size_t j = 0; j < count; ++j) {
    active[j] = Refinement(block.subspan(j * n, n), scratch + Refinement::kVectors * j * n);
  }
  while (count > 0) {
    std::array<double*, kMaxSolveWidth> columns{};
    for (std::size_t j = 0; j < count; ++j) columns[j] = active[j].pending();
    solve_columns(factor, std::span(columns).first(count), workspace.solve);
    std::size_t kept = 0;
    for (std::size_t j = 0; j < count; ++j) {
      if (active[j].advance(matrix)) active[kept++] = active[j];
    }
    count = kept;
  }
}

}  // namespace

void solve_refined(const CscMatrix& matrix, const NumericFactor& factor, std::span<double> rhs,
                   RefinementWorkspace& workspace) {
  while (!rhs.empty()) {
    const std::size_t size = std::min(rhs.size(), std::size_t{kMaxSolveWidth} * factor.n());
    refine_block(matrix, factor, rhs.first(size), workspace);
    rhs = rhs.subspan(size);
  }
}

bool factor_is_sound(const CscMatrix& matrix, const NumericFactor& factor,
                     RefinementWorkspace& workspace) {
  // Both the right-hand side and the residual are measured where the matrix is scaled.
  const std::vector<double>& scale = factor.scaling.factors;
  std::vector<double> b(scale.size());
  std::minstd_rand random;
  for (double& entry : b) entry = static_cast<double>(random()) / std::minstd_rand::max() - 0.5;
  const double scaled_norm = two_norm(b);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] /= scale[i];

  std::vector<double> x = b;
  solve_refined(matrix, factor, x, workspace);
  std::vector<double> r(b.size());
  residual(matrix, x, b, r);
  for (std::size_t i = 0; i < r.size(); ++i) r[i] *= scale[i];
  return two_norm(r) <= kMaxSoundResidual * scaled_norm;
}

}  // namespace tivak
