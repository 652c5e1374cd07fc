#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>

#include "linalg/vector.hpp"

namespace velkin {

/// A matrix A, known by what it does to vectors. Vectors of the wrong length throw
/// `InternalError`, and an output must not also be an input.
class Matrix {
 public:
  virtual ~Matrix() = default;
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;

  [[nodiscard]] int n_rows() const { return n_rows_; }
  [[nodiscard]] int n_cols() const { return n_cols_; }
  [[nodiscard]] Tag tag() const { return cache_.tag.tag(); }
  [[nodiscard]] const MatrixCache& cache() const { return cache_; }

  /// This matrix as the concrete kind `T`, or null when it is of another kind.
  template <class T>
  [[nodiscard]] const T* as() const {
    static_assert(std::is_final_v<T>);
    return typeid(*this) == typeid(T) ? static_cast<const T*>(this) : nullptr;
  }

  /// y ← alpha·A·x + beta·y. With beta = 0, y is not read and may be uninitialised.
  void mult_vector(double alpha, const Vector& x, double beta, Vector& y) const;
  /// y ← alpha·Aᵀ·x + beta·y, likewise.
  void trans_mult_vector(double alpha, const Vector& x, double beta, Vector& y) const;

  /// Raises each entry of `rows_norms` (zero first, with `init`) to its row's largest |a_ij|.
  void compute_row_amax(Vector& rows_norms, bool init) const;
  void compute_col_amax(Vector& cols_norms, bool init) const;

  /// x ← x + alpha·A·(z ./ s).
  void add_mult_quotient(double alpha, const Vector& s, const Vector& z, Vector& x) const;
  /// x ← (r + alpha·z .* (Aᵀ·d)) ./ s. The old x is not read.
  void trans_mult_quotient_update(double alpha, const Vector& s, const Vector& r, const Vector& z,
                                  const Vector& d, Vector& x) const;

  /// True when the stored entries are finite. Remembered until the tag changes.
  [[nodiscard]] bool has_valid_numbers() const;

 protected:
  Matrix(int n_rows, int n_cols);
  Matrix(Matrix&&) noexcept = default;
  Matrix& operator=(Matrix&&) noexcept = default;

  void renew_tag() { cache_.tag.renew(); }

  // The defaults are built on the two products.
  virtual void add_mult_quotient_impl(double alpha, const Vector& s, const Vector& z,
                                      Vector& x) const;
  virtual void trans_mult_quotient_update_impl(double alpha, const Vector& s, const Vector& r,
                                               const Vector& z, const Vector& d, Vector& x) const;

 private:
  virtual void mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const = 0;
  virtual void trans_mult_vector_impl(double alpha, const Vector& x, double beta,
                                      Vector& y) const = 0;
  virtual void compute_row_amax_impl(Vector& rows_norms, bool init) const = 0;
  virtual void compute_col_amax_impl(Vector& cols_norms, bool init) const = 0;
  virtual bool has_valid_numbers_impl() const = 0;

  int n_rows_;
  int n_cols_;
  mutable MatrixCache cache_;
};

/// A square matrix that equals its transpose.
class SymMatrix : public Matrix {
 public:
  [[nodiscard]] int dim() const { return n_rows(); }

 protected:
  explicit SymMatrix(int dim) : Matrix(dim, dim) {}

 private:
  void trans_mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const final {
    mult_vector(alpha, x, beta, y);
  }
  void compute_col_amax_impl(Vector& cols_norms, bool init) const final {
    compute_row_amax(cols_norms, init);
  }
};

using MatrixPtr = std::shared_ptr<const Matrix>;
using SymMatrixPtr = std::shared_ptr<const SymMatrix>;

/// The first step of a product: y ← beta·y, where beta = 0 does not read y.
void scale_or_clear(double beta, Vector& y);

/// The maxima of a matrix whose rows are all alike: v ← max(v, floor).
void raise_entries_to(double floor, Vector& v);

}  // namespace velkin
