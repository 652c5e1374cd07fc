#pragma once

#include <memory>
#include <span>

#include "linalg/cache.hpp"

namespace velkin {

class DenseVector;

/// A vector of doubles, either a `DenseVector` or a `CompoundVector` of dense blocks.
///
/// Every change draws a new tag, and scalar results are remembered until the next change. Operands
/// must have this vector's kind and block sizes, and whatever is read must be initialised. A
/// violation throws `InternalError` before anything is written. An operand may be the vector
/// itself.
///
/// For a computation that would take several of these operations, see `linalg/fused.hpp`.
/// Not thread-safe, even for reading.
class Vector {
 public:
  enum class Kind : unsigned char { Dense, Compound };

  virtual ~Vector() = default;
  Vector(const Vector&) = delete;
  Vector& operator=(const Vector&) = delete;

  [[nodiscard]] int dim() const { return dim_; }
  [[nodiscard]] Tag tag() const { return cache_.tag.tag(); }
  [[nodiscard]] const VectorCache& cache() const { return cache_; }

  /// This vector as a `DenseVector` or `CompoundVector`, or null when it is of the other kind.
  template <class T>
  [[nodiscard]] const T* as() const {
    return kind_ == T::kKind ? static_cast<const T*>(this) : nullptr;
  }
  template <class T>
  [[nodiscard]] T* as() {
    return kind_ == T::kKind ? static_cast<T*>(this) : nullptr;
  }

  /// The contiguous pieces in order: the blocks of a compound vector, or a dense vector itself.
  [[nodiscard]] std::span<const DenseVector> leaves() const;
  /// The pieces for writing. Finish the writes before asking this vector for any result.
  [[nodiscard]] std::span<DenseVector> leaves_mut();

  /// Throws unless every entry is defined.
  void require_initialized() const;
  /// Throws unless `x` has the kind and the block sizes of this vector.
  void require_same_layout(const Vector& x) const {
    if (kind_ == Kind::Dense && x.kind_ == Kind::Dense && x.dim_ == dim_) return;
    require_same_blocks(x);
  }

  /// An uninitialised vector of the same space. It allocates its entries when first written.
  [[nodiscard]] virtual std::unique_ptr<Vector> make_new() const = 0;
  /// The same, shared from the start, which costs less than sharing what `make_new` returns.
  [[nodiscard]] virtual std::shared_ptr<Vector> make_new_shared() const { return make_new(); }
  [[nodiscard]] std::unique_ptr<Vector> make_new_copy() const;
  [[nodiscard]] std::shared_ptr<Vector> make_new_shared_copy() const;

  /// self ← x.
  void copy(const Vector& x);
  /// Every entry ← value, in constant time.
  void set(double value);
  /// self ← alpha·self.
  void scal(double alpha);
  /// self ← self + alpha·x.
  void axpy(double alpha, const Vector& x);
  /// Every entry ← entry + s.
  void add_scalar(double s);
  /// self ← a·x + c·self. A term with coefficient 0 is not read.
  void add_one_vector(double a, const Vector& x, double c);
  /// self ← a·x + b·y + c·self. A term with coefficient 0 is not read.
  void add_two_vectors(double a, const Vector& x, double b, const Vector& y, double c);
  /// self ← c·self + (a·z) ./ s. With c = 0, self is not read.
  void add_vector_quotient(double a, const Vector& z, const Vector& s, double c);

  void element_wise_divide(const Vector& x);
  void element_wise_multiply(const Vector& x);
  /// self ← self .* x for a self whose entries are −1, 0 or 1; zeros stay zero whatever x holds.
  void element_wise_select(const Vector& x);
  /// Where one of the two entries is NaN, the other is taken.
  void element_wise_max(const Vector& x);
  void element_wise_min(const Vector& x);
  void element_wise_reciprocal();
  void element_wise_abs();
  void element_wise_sqrt();
  /// Entries become 1, −1, or 0 (for zero and NaN).
  void element_wise_sgn();

  [[nodiscard]] double dot(const Vector& x) const;
  [[nodiscard]] double nrm2() const;
  [[nodiscard]] double asum() const;
  /// The largest absolute value: NaN when any entry is NaN, 0 for dimension 0.
  [[nodiscard]] double amax() const;
  /// The largest entry; the most negative finite double for dimension 0.
  [[nodiscard]] double max() const;
  /// The smallest entry; the largest finite double for dimension 0.
  [[nodiscard]] double min() const;
  [[nodiscard]] double sum() const;
  [[nodiscard]] double sum_logs() const;
  /// The largest alpha ≤ 1 with self + alpha·delta ≥ (1 − tau)·self.
  [[nodiscard]] double frac_to_bound(const Vector& delta, double tau) const;
  /// True when the absolute values of each piece have a finite sum.
  [[nodiscard]] bool has_valid_numbers() const;

 protected:
  Vector(Kind kind, int dim) : kind_(kind), dim_(dim) {}
  Vector(Vector&&) noexcept = default;
  Vector& operator=(Vector&&) noexcept = default;

  void renew_tag() { cache_.tag.renew(); }

 private:
  /// `require_same_layout` beyond two dense vectors of one size.
  void require_same_blocks(const Vector& x) const;
  void require_operand(const Vector& x) const;
  void require_both_readable(const Vector& x) const;
  template <class T>
  T remembered(MemoCell<T>& cell, T (Vector::*primitive)() const) const;

  // The arithmetic of each kind. Operands have been checked; tags and memos are not their concern.
  virtual void copy_impl(const Vector& x) = 0;
  virtual void set_impl(double value) = 0;
  virtual void scal_impl(double alpha) = 0;
  virtual void axpy_impl(double alpha, const Vector& x) = 0;
  virtual void add_scalar_impl(double s) = 0;
  virtual void add_two_vectors_impl(double a, const Vector& x, double b, const Vector& y,
                                    double c) = 0;
  virtual void add_vector_quotient_impl(double a, const Vector& z, const Vector& s, double c) = 0;
  virtual void element_wise_divide_impl(const Vector& x) = 0;
  virtual void element_wise_multiply_impl(const Vector& x) = 0;
  virtual void element_wise_select_impl(const Vector& x) = 0;
  virtual void element_wise_max_impl(const Vector& x) = 0;
  virtual void element_wise_min_impl(const Vector& x) = 0;
  virtual void element_wise_reciprocal_impl() = 0;
  virtual void element_wise_abs_impl() = 0;
  virtual void element_wise_sqrt_impl() = 0;
  virtual void element_wise_sgn_impl() = 0;
  virtual double dot_impl(const Vector& x) const = 0;
  virtual double nrm2_impl() const = 0;
  virtual double asum_impl() const = 0;
  virtual double amax_impl() const = 0;
  virtual double max_impl() const = 0;
  virtual double min_impl() const = 0;
  virtual double sum_impl() const = 0;
  virtual double sum_logs_impl() const = 0;
  virtual double frac_to_bound_impl(const Vector& delta, double tau) const = 0;
  virtual bool has_valid_numbers_impl() const = 0;

  Kind kind_;
  int dim_;
  mutable VectorCache cache_;
};

/// A vector that has been handed out and no longer changes.
using VectorPtr = std::shared_ptr<const Vector>;

}  // namespace velkin
