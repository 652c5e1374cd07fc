#pragma once

// Symmetric matrices of known inertia, and dense checks of what the sparse solver makes of them.

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "common/numeric.hpp"
#include "support/dense_algebra.hpp"
#include "tivak/sparse/csc_matrix.hpp"

namespace tivak::test {

using velkin::test::FullMatrix;
using velkin::test::random_values;
using velkin::test::Values;

/// Collects the entries of a symmetric matrix, given in either triangle.
class Triplets {
 public:
  explicit Triplets(int n) : n_(n) {}

  void add(int i, int j, double value) {
    rows_.push_back(std::max(i, j));
    cols_.push_back(std::min(i, j));
    values_.push_back(value);
  }

  [[nodiscard]] CscMatrix matrix() const {
    return *CscMatrix::from_triplets(n_, rows_, cols_, values_);
  }

 private:
  int n_;
  std::vector<int> rows_;
  std::vector<int> cols_;
  Values values_;
};

/// Stores every entry of the given rows of the lower triangle, zeros included.
inline CscMatrix from_lower_rows(const std::vector<Values>& rows) {
  Triplets triplets(static_cast<int>(rows.size()));
  for (int i = 0; i < std::ssize(rows); ++i) {
    for (int j = 0; j <= i; ++j) triplets.add(i, j, rows[i].at(j));
  }
  return triplets.matrix();
}

inline CscMatrix diagonal(const Values& entries) {
  Triplets triplets(static_cast<int>(entries.size()));
  for (int i = 0; i < std::ssize(entries); ++i) triplets.add(i, i, entries[i]);
  return triplets.matrix();
}

inline FullMatrix full(const CscMatrix& matrix) {
  FullMatrix a(matrix.n(), matrix.n());
  matrix.for_each_entry([&](int i, int j, double value) { a(i, j) = a(j, i) = value; });
  return a;
}

/// Random entries, about `per_row` off the diagonal in each row; `diagonal_share` of the rows have
/// one on it. Magnitudes spread over `decades` powers of ten.
inline CscMatrix random_symmetric(int n, int per_row, double diagonal_share, unsigned seed,
                                  double decades = 0.0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto value = [&] {
    const double mantissa = 2 * unit(rng) - 1;
    return mantissa * std::pow(10.0, decades * (unit(rng) - 0.5));
  };
  Triplets triplets(n);
  for (int i = 0; i < n; ++i) {
    if (unit(rng) < diagonal_share) triplets.add(i, i, value());
    for (int k = 0; k < per_row / 2; ++k) {
      const int j = static_cast<int>(rng() % n);
      if (j != i) triplets.add(i, j, value());
    }
  }
  return triplets.matrix();
}

/// [H Jᵀ; J 0] with H = B·Bᵀ + I and J = [I 0] plus random entries: inertia (n, m, 0).
inline CscMatrix random_saddle(int n, int m, int per_row, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal;
  Triplets triplets(n + m);
  for (int i = 0; i < n; ++i) {
    triplets.add(i, i, 1.0);
    std::vector<int> rows = velkin::test::random_indices(rng, per_row, n);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const Values b = random_values(rng, per_row);
    for (std::size_t p = 0; p < rows.size(); ++p) {
      for (std::size_t q = 0; q <= p; ++q) triplets.add(rows[p] - 1, rows[q] - 1, b[p] * b[q]);
    }
  }
  for (int i = 0; i < m; ++i) {
    triplets.add(n + i, i, 1.0);
    for (int j : velkin::test::random_indices(rng, per_row, n))
      triplets.add(n + i, j - 1, normal(rng));
  }
  return triplets.matrix();
}

/// D·A·D, with D random in 10^±spread: a matrix of the inertia of A.
inline CscMatrix badly_scaled(CscMatrix matrix, double spread, std::mt19937& rng) {
  std::uniform_real_distribution<double> exponent(-spread, spread);
  Values d(matrix.n());
  for (double& entry : d) entry = std::pow(10.0, exponent(rng));
  const Pattern& pattern = matrix.pattern();
  for (int j = 0; j < matrix.n(); ++j) {
    for (int k = pattern.col_ptr[j]; k < pattern.col_ptr[j + 1]; ++k)
      matrix.values()[k] *= d[pattern.row_idx[k]] * d[j];
  }
  return matrix;
}

/// D·K·D, with D random in 10^±spread, for a well-conditioned K = [H Jᵀ; J 0] of n + m rows whose
/// H is indefinite. The scaling hides from equilibration which entries the pivots need. Returns
/// the matrix and K, which has the same inertia.
inline std::pair<CscMatrix, CscMatrix> badly_scaled_saddle(int n, int m, double spread,
                                                           unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal;
  Triplets saddle(n + m);
  for (int i = 0; i < n; ++i) {
    saddle.add(i, i, rng() % 2 == 0 ? 3.0 : -3.0);
    for (int j : velkin::test::random_indices(rng, 8, n)) saddle.add(i, j - 1, normal(rng));
  }
  for (int i = 0; i < m; ++i) {
    saddle.add(n + i, i, 1.0);
    for (int j : velkin::test::random_indices(rng, 4, n)) saddle.add(n + i, j - 1, normal(rng));
  }
  CscMatrix matrix = saddle.matrix();
  CscMatrix scaled = badly_scaled(matrix, spread, rng);
  return {std::move(scaled), std::move(matrix)};
}

/// Control of the Poisson equation on a grid of p = side^dimensions points: inertia (2p, p, 0).
inline CscMatrix grid_saddle(int side, int dimensions) {
  const int points = static_cast<int>(std::lround(std::pow(side, dimensions)));
  Triplets triplets(3 * points);
  for (int p = 0; p < points; ++p) {
    const int constraint = 2 * points + p;
    triplets.add(p, p, 1.0);
    triplets.add(points + p, points + p, 1.0);
    triplets.add(constraint, points + p, -1.0);
    triplets.add(constraint, p, 2.0 * dimensions);
    for (int step = 1; step < points; step *= side) {
      if (p / step % side > 0) triplets.add(constraint, p - step, -1.0);
      if (p / step % side < side - 1) triplets.add(constraint, p + step, -1.0);
    }
  }
  return triplets.matrix();
}

/// [I Jᵀ; J 0] for a chain of m constraints on 2m + 1 variables, each of which is there a second
/// time, multiplied by a random number: inertia (2m + 1, m, m).
inline CscMatrix redundant_saddle(int m) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> size(0.5, 2.0);
  const int n = 2 * m + 1;
  Triplets triplets(n + 2 * m);
  for (int j = 0; j < n; ++j) triplets.add(j, j, 1.0);
  for (int i = 0; i < m; ++i) {
    const double multiple = size(rng);
    for (const int j : {i, i + 1, m + 1 + i}) {
      const double entry = size(rng);
      triplets.add(n + i, j, entry);
      triplets.add(n + m + i, j, multiple * entry);
    }
  }
  return triplets.matrix();
}

/// [I Jᵀ; J 0] with m > n rows of three random entries: many rows depend on others, but each on
/// many others at once. Inertia (n, r, m − r) for the rank r of J.
inline CscMatrix overdetermined_saddle(int n, int m, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal;
  Triplets triplets(n + m);
  for (int j = 0; j < n; ++j) triplets.add(j, j, 1.0);
  for (int i = 0; i < m; ++i) {
    for (int j : velkin::test::random_indices(rng, 3, n)) triplets.add(n + i, j - 1, normal(rng));
  }
  return triplets.matrix();
}

/// [I Jᵀ; J 0] for n variables, where J has n / 2 rows of three random entries near its diagonal,
/// and as many more rows that are each the sum of one of those and one of the next few. Inertia
/// (n, r, n − r) for the rank r ≤ n / 2 of the first rows.
inline CscMatrix summed_rows_saddle(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal;
  const int base = n / 2;
  std::vector<std::array<std::pair<int, double>, 3>> rows(base);
  for (int i = 0; i < base; ++i) {
    for (auto& [j, value] : rows[i]) {
      j = static_cast<int>((2 * i + rng() % 20) % n);
      value = normal(rng);
    }
  }
  Triplets triplets(n + 2 * base);
  for (int j = 0; j < n; ++j) triplets.add(j, j, 1.0);
  for (int i = 0; i < base; ++i) {
    const int other = static_cast<int>((i + 1 + rng() % 3) % base);
    for (const auto& [j, value] : rows[i]) {
      triplets.add(n + i, j, value);
      triplets.add(n + base + i, j, value);
    }
    for (const auto& [j, value] : rows[other]) triplets.add(n + base + i, j, value);
  }
  return triplets.matrix();
}

/// The given diagonal, bordered by a first row of ones that has a zero on the diagonal.
inline CscMatrix arrow(const Values& entries) {
  Triplets triplets(static_cast<int>(entries.size()) + 1);
  for (int i = 1; i <= std::ssize(entries); ++i) {
    triplets.add(i, i, entries[i - 1]);
    triplets.add(i, 0, 1.0);
  }
  return triplets.matrix();
}

/// ‖b − A·x‖∞ / ‖b‖∞, or NaN.
inline double relative_residual(const CscMatrix& matrix, const Values& x, Values b) {
  const auto largest = [](const Values& v) {
    return std::accumulate(v.begin(), v.end(), 0.0, [](double most, double entry) {
      return velkin::max_or_nan(most, std::abs(entry));
    });
  };
  const double size = largest(b);
  matrix.for_each_entry([&](int i, int j, double value) {
    b[i] -= value * x[j];
    if (i != j) b[j] -= value * x[i];
  });
  return largest(b) / size;
}

/// The message of an `InvalidInput`, or a text that no message equals.
template <class T>
std::string refusal(const Result<T>& result) {
  if (result) return "(accepted)";
  const auto* error = std::get_if<InvalidInput>(&result.error());
  return error != nullptr ? error->message : "(another error)";
}

}  // namespace tivak::test
