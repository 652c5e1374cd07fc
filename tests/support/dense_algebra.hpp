/*
 * Gives the tests slow but transparent dense matrices, solves and eigenvalues to compare results
 * with, along with random input and matchers. Sparse data enters a matrix as triplets, and larger
 * systems are put together from blocks. The random helpers advance the generator that they are
 * given, so the order of calls decides the numbers.
 */
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"

// Plain dense linear algebra, as an oracle that shares no code with what is tested.
namespace velkin::test {

using Values = std::vector<double>;

struct FullMatrix {
  FullMatrix(int n_rows, int n_cols) : n_cols(n_cols), rows(n_rows, Values(n_cols)) {}

  [[nodiscard]] int n_rows() const { return static_cast<int>(rows.size()); }
  // at() throws on an index out of range instead of reading past the end.
  double& operator()(int i, int j) { return rows.at(i).at(j); }
  double operator()(int i, int j) const { return rows.at(i).at(j); }

  /// Adds 1-based triplets; with `mirror`, those off the diagonal at both of their positions.
  void add_triplets(std::span<const int> irows, std::span<const int> jcols,
                    std::span<const double> values, bool mirror) {
    // Entries at the same position add up. A diagonal entry is its own mirror image and is added
    // once.
    for (std::size_t k = 0; k < values.size(); ++k) {
      (*this)(irows[k] - 1, jcols[k] - 1) += values[k];
      if (mirror && irows[k] != jcols[k]) (*this)(jcols[k] - 1, irows[k] - 1) += values[k];
    }
  }

  // row and col are 0-based, unlike the triplets, and place the block's top left corner.
  void add_block(int row, int col, double factor, const FullMatrix& block) {
    for (int i = 0; i < block.n_rows(); ++i) {
      for (int j = 0; j < block.n_cols; ++j) (*this)(row + i, col + j) += factor * block(i, j);
    }
  }

  [[nodiscard]] FullMatrix transposed() const {
    FullMatrix result(n_cols, n_rows());
    for (int i = 0; i < n_rows(); ++i) {
      for (int j = 0; j < n_cols; ++j) result(j, i) = rows[i][j];
    }
    return result;
  }

  [[nodiscard]] Values operator*(const Values& x) const {
    Values y(rows.size());
    for (int i = 0; i < n_rows(); ++i) {
      for (int j = 0; j < n_cols; ++j) y[i] += rows[i][j] * x.at(j);
    }
    return y;
  }

  [[nodiscard]] FullMatrix operator*(const FullMatrix& b) const {
    FullMatrix product(n_rows(), b.n_cols);
    // Row i of the product is Bᵀ times row i of this matrix.
    for (int i = 0; i < n_rows(); ++i) product.rows[i] = b.transposed() * rows[i];
    return product;
  }

  // Stored apart from rows, so that a matrix without rows still knows its width.
  int n_cols;
  std::vector<Values> rows;
};

inline FullMatrix diagonal_matrix(const Values& d) {
  const int n = static_cast<int>(d.size());
  FullMatrix result(n, n);
  for (int i = 0; i < n; ++i) result(i, i) = d[i];
  return result;
}

/// Gauss-Jordan elimination with row interchanges.
inline Values solve_dense(FullMatrix a, Values b) {
  // The matrix must be nonsingular: a zero pivot gives infinities or NaNs and no error.
  const int n = a.n_rows();
  for (int k = 0; k < n; ++k) {
    int pivot = k;
    for (int i = k; i < n; ++i) {
      if (std::abs(a(i, k)) > std::abs(a(pivot, k))) pivot = i;
    }
    std::swap(a.rows[k], a.rows[pivot]);
    std::swap(b[k], b[pivot]);
    for (int i = 0; i < n; ++i) {
      // Zero for the pivot row, which must survive to eliminate the others, above as well as
      // below.
      const double factor = i == k ? 0.0 : a(i, k) / a(k, k);
      for (int j = k; j < n; ++j) a(i, j) -= factor * a(k, j);
      b[i] -= factor * b[k];
    }
  }
  for (int i = 0; i < n; ++i) b[i] /= a(i, i);
  return b;
}

/// The eigenvalues of a symmetric matrix, in no order, by Jacobi rotations.
inline Values symmetric_eigenvalues(FullMatrix a) {
  constexpr int kSweeps = 12;
  const int n = a.n_rows();
  const auto rotate = [](double& u, double& v, double cosine, double sine) {
    // v needs u as it was, so the old value is kept.
    const double old_u = std::exchange(u, cosine * u - sine * v);
    v = sine * old_u + cosine * v;
  };
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    for (int p = 0; p < n; ++p) {
      for (int q = 0; q < p; ++q) {
        // Nothing to remove; with equal diagonal entries the quotient would be 0/0.
        if (a(p, q) == 0.0) continue;
        // Equal diagonal entries give atan(±∞) and so 45° either way: [[1, 1], [1, 1]] becomes
        // diag(2, 0) in one rotation.
        const double angle = 0.5 * std::atan(2.0 * a(p, q) / (a(q, q) - a(p, p)));
        const double cosine = std::cos(angle);
        const double sine = std::sin(angle);
        for (int k = 0; k < n; ++k) rotate(a(k, p), a(k, q), cosine, sine);
        // Rotating columns and then rows is a similarity transform, which keeps the eigenvalues;
        // one alone would change them.
        for (int k = 0; k < n; ++k) rotate(a(p, k), a(q, k), cosine, sine);
      }
    }
  }
  Values result(n);
  for (int i = 0; i < n; ++i) result[i] = a(i, i);
  return result;
}

// Rounding can give an eigenvalue of zero either sign, so the count is meaningful only for a
// matrix well away from singular.
inline int count_negative_eigenvalues(const FullMatrix& a) {
  return static_cast<int>(
      std::ranges::count_if(symmetric_eigenvalues(a), [](double x) { return x < 0.0; }));
}

inline Values random_values(std::mt19937& rng, int count, double low = -1.0, double high = 1.0) {
  std::uniform_real_distribution<double> draw(low, high);
  Values values(count);
  for (double& value : values) value = draw(rng);
  return values;
}

/// Indices in 1..limit.
inline std::vector<int> random_indices(std::mt19937& rng, int count, int limit) {
  std::vector<int> indices(count);
  // limit must not be zero, and indices may repeat.
  for (int& index : indices) index = 1 + static_cast<int>(rng() % limit);
  return indices;
}

inline auto all_near(const Values& expected, double tolerance = 1e-12) {
  return testing::Pointwise(testing::DoubleNear(tolerance), expected);
}

// Matches a callable, not a value: it has to throw an InternalError whose message contains the
// text.
inline auto fails_with(const std::string& text) {
  return testing::ThrowsMessage<InternalError>(testing::HasSubstr(text));
}

}  // namespace velkin::test
