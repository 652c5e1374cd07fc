/*
 * Diagonalises the symmetric part of a dense matrix by cyclic Jacobi rotations and returns the
 * eigenpairs in ascending order. jacobi_eigen checks the size, then Jacobi copies the input into a
 * working matrix W and starts V as the identity. Each sweep visits every pair p < q once, and the
 * rotation that zeroes one pair disturbs others, so sweeps repeat until the off-diagonal squares
 * are negligible or the sweep limit is reached. Only then do the diagonal of W and the columns of
 * V hold eigenvalues and eigenvectors, so sorted must follow diagonalize.
 */
#include "sensitivity/eigen.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/error.hpp"

namespace velkin {
namespace {

constexpr int kMaxSweeps = 50;
/// The share of the sum of all squares below which those off the diagonal count as gone.
constexpr double kOffDiagonalShare = 1e-28;
constexpr double kNegligible = 1e-300;

struct Rotation {
  /// The rotation that annihilates a_pq.
  Rotation(double a_pp, double a_qq, double a_pq) {
    const double theta = (a_qq - a_pp) / (2 * a_pq);
    const double root = std::sqrt(theta * theta + 1);
    // Of the two tangents that zero a_pq this is the smaller, at most 1 in magnitude, and adding
    // terms of equal sign avoids cancellation. With a_pp = a_qq = 2 and a_pq = 1, theta is 0, t is
    // 1, and the diagonal becomes 1 and 3. If theta² overflows, t is 0 and the rotation is the
    // identity.
    const double t = 1 / (theta >= 0 ? theta + root : theta - root);
    c = 1 / std::sqrt(t * t + 1);
    s = t * c;
  }

  void apply(double& p, double& q) const {
    // q's new value needs p as it was before the next line overwrites it.
    const double old_p = p;
    p = c * old_p - s * q;
    q = s * old_p + c * q;
  }

  double c;
  double s;
};

/// Keeps A = V·W·Vᵀ while W is driven towards a diagonal matrix.
class Jacobi {
 public:
  Jacobi(std::span<const double> a, std::size_t n) : n_(n), w_(a.begin(), a.end()), v_(n * n) {
    for (std::size_t j = 0; j < n; ++j) {
      v(j, j) = 1.0;
      // Both triangles get the mean of the pair, so entries 1 and 3 both become 2. The rotations
      // assume this symmetry.
      for (std::size_t i = 0; i < j; ++i) w(i, j) = w(j, i) = (w(i, j) + w(j, i)) * 0.5;
    }
  }

  void diagonalize() {
    const double squares = std::inner_product(w_.begin(), w_.end(), w_.begin(), 0.0);
    // fmax ignores a NaN in squares. The absolute floor lets a zero matrix pass at once, where a
    // purely relative threshold of 0 could never be undercut.
    const double threshold = std::fmax(kOffDiagonalShare * squares, kNegligible);
    // The negated comparison treats a NaN sum as not yet diagonal, so such a matrix runs through
    // all the sweeps and then stops.
    for (int sweep = 0; sweep < kMaxSweeps && !(off_diagonal_squares() < threshold); ++sweep) {
      for (std::size_t p = 0; p < n_; ++p) {
        for (std::size_t q = p + 1; q < n_; ++q) annihilate(p, q);
      }
    }
  }

  EigenDecomposition sorted() {
    std::vector<std::size_t> order(n_);
    std::iota(order.begin(), order.end(), 0);
    // Plain < is no strict weak order once there is a NaN.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return w(a, a) < w(b, b) || (std::isnan(w(b, b)) && !std::isnan(w(a, a)));
    });
    EigenDecomposition result;
    for (const std::size_t j : order) {
      result.values.push_back(w(j, j));
      // Column-major storage makes column j contiguous, so one range insert copies the eigenvector
      // of w(j, j).
      result.vectors.insert(result.vectors.end(), &v(0, j), &v(0, j) + n_);
    }
    return result;
  }

 private:
  double& w(std::size_t i, std::size_t j) { return w_[j * n_ + i]; }
  double& v(std::size_t i, std::size_t j) { return v_[j * n_ + i]; }

  double off_diagonal_squares() {
    double sum = 0.0;
    for (std::size_t j = 0; j < n_; ++j) {
      for (std::size_t i = 0; i < n_; ++i) {
        if (i != j) sum += w(i, j) * w(i, j);
      }
    }
    return sum;
  }

  void annihilate(std::size_t p, std::size_t q) {
    // Avoids dividing by zero in Rotation. A NaN entry fails this test and is rotated like any
    // other.
    if (std::abs(w(q, p)) < kNegligible) return;
    const Rotation rotation(w(p, p), w(q, q), w(q, p));
    // Columns first, then rows, gives Jᵀ·W·J, which has the same eigenvalues as W. Both passes are
    // needed to keep W symmetric.
    for (std::size_t k = 0; k < n_; ++k) rotation.apply(w(k, p), w(k, q));
    for (std::size_t k = 0; k < n_; ++k) rotation.apply(w(p, k), w(q, k));
    // Rounding would leave a small remainder here, so the zeros are set exactly.
    w(p, q) = w(q, p) = 0.0;
    // V takes the same column rotation, which keeps V·W·Vᵀ equal to A.
    for (std::size_t k = 0; k < n_; ++k) rotation.apply(v(k, p), v(k, q));
  }

  std::size_t n_;
  std::vector<double> w_;
  std::vector<double> v_;
};

}  // namespace

EigenDecomposition jacobi_eigen(std::span<const double> a, std::size_t n) {
  require(a.size() == n * n, "jacobi_eigen: the matrix has {} entries, not {}", a.size(), n * n);
  Jacobi jacobi(a, n);
  jacobi.diagonalize();
  return jacobi.sorted();
}

}  // namespace velkin
