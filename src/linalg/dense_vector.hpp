#pragma once

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "linalg/vector.hpp"

namespace velkin {

/// What dense vectors of one meaning share: their dimension, and annotations that the linear
/// algebra itself never reads.
class DenseVectorSpace {
 public:
  explicit DenseVectorSpace(int dim);
  [[nodiscard]] static std::shared_ptr<DenseVectorSpace> create(int dim);

  [[nodiscard]] int dim() const { return dim_; }

  std::map<std::string, std::vector<std::string>> string_meta;
  std::map<std::string, std::vector<int>> integer_meta;
  std::map<std::string, std::vector<double>> numeric_meta;

 private:
  int dim_;
};

using DenseVectorSpacePtr = std::shared_ptr<const DenseVectorSpace>;

/// A contiguous vector. While all its entries are equal ("homogeneous", as after `set`) it stores
/// only that number, and operations on it take constant time.
class DenseVector final : public Vector {
 public:
  static constexpr Kind kKind = Kind::Dense;

  /// An uninitialised vector (for dimension 0 there is nothing to initialise).
  explicit DenseVector(DenseVectorSpacePtr space);
  /// The same over a space of its own.
  explicit DenseVector(int dim);

  [[nodiscard]] static DenseVector from_values(std::span<const double> values);
  [[nodiscard]] static DenseVector filled(int dim, double value);
  /// A copy of the dense vector `v` over a space of its own.
  [[nodiscard]] static DenseVector new_copy_of(const Vector& v);
  [[nodiscard]] static DenseVector new_zero_like(const Vector& v);

  [[nodiscard]] std::unique_ptr<Vector> make_new() const override;
  [[nodiscard]] std::shared_ptr<Vector> make_new_shared() const override;

  /// A solve makes and drops hundreds of vectors in every iteration: the memory of a dropped one
  /// is kept by its thread for the next, rather than handed back to the general allocator.
  static void* operator new(std::size_t size);
  static void operator delete(void* block);

  [[nodiscard]] const DenseVectorSpacePtr& space() const { return space_; }
  [[nodiscard]] bool initialized() const { return state_ != State::Uninitialized; }
  [[nodiscard]] bool homogeneous() const { return state_ >= State::Homogeneous; }
  /// The value of every entry of a homogeneous vector.
  [[nodiscard]] double scalar() const { return scalar_; }

  /// All `dim` entries, also of a homogeneous vector (which writes them out on the first request).
  /// Throws when uninitialised. The view is valid until the vector changes.
  [[nodiscard]] std::span<const double> values() const {
    if (state_ != State::Explicit) write_out_scalar();
    return storage();
  }
  /// A copy of the entries; empty when uninitialised.
  [[nodiscard]] std::vector<double> values_copy() const;

  /// The entries for changing in place; zeros when uninitialised. The tag is renewed now, so finish
  /// the writes before asking the vector for any result.
  [[nodiscard]] std::span<double> values_mut();
  /// Like `values_mut`, but the content is arbitrary: the caller writes every entry.
  [[nodiscard]] std::span<double> values_for_overwrite();
  void set_values(std::span<const double> values);

 private:
  enum class State : unsigned char {
    Uninitialized,
    Explicit,
    Homogeneous,
    HomogeneousWrittenOut,  ///< The storage, too, holds the scalar in every entry.
  };

  [[nodiscard]] std::span<double> storage() const {
    return {entries(), static_cast<std::size_t>(dim())};
  }
  [[nodiscard]] double* entries() const {
    return dim() <= kInlineEntries ? inline_values_.data() : values_.get();
  }
  void allocate() const;
  void write_out_scalar() const;

  template <class Function>
  void transform(Function f);
  template <class Function>
  void combine(const Vector& x, Function f);
  template <class Term>
  void assign_or_accumulate(double c, Term term);

  void copy_impl(const Vector& x) override;
  void set_impl(double value) override;
  void scal_impl(double alpha) override;
  void axpy_impl(double alpha, const Vector& x) override;
  void add_scalar_impl(double s) override;
  void add_two_vectors_impl(double a, const Vector& x, double b, const Vector& y,
                            double c) override;
  void add_vector_quotient_impl(double a, const Vector& z, const Vector& s, double c) override;
  void element_wise_divide_impl(const Vector& x) override;
  void element_wise_multiply_impl(const Vector& x) override;
  void element_wise_select_impl(const Vector& x) override;
  void element_wise_max_impl(const Vector& x) override;
  void element_wise_min_impl(const Vector& x) override;
  void element_wise_reciprocal_impl() override;
  void element_wise_abs_impl() override;
  void element_wise_sqrt_impl() override;
  void element_wise_sgn_impl() override;
  double dot_impl(const Vector& x) const override;
  double nrm2_impl() const override;
  double asum_impl() const override;
  double amax_impl() const override;
  double max_impl() const override;
  double min_impl() const override;
  double sum_impl() const override;
  double sum_logs_impl() const override;
  double frac_to_bound_impl(const Vector& delta, double tau) const override;
  bool has_valid_numbers_impl() const override;

  DenseVectorSpacePtr space_;
  /// A vector this short keeps its entries in the object, so that the many temporaries of a small
  /// problem cost no allocation each.
  static constexpr int kInlineEntries = 8;

  mutable std::unique_ptr<double[]> values_;  ///< Longer vectors: null until needed, then kept.
  mutable std::array<double, kInlineEntries> inline_values_{};
  double scalar_ = 0.0;
  mutable State state_;
};

/// The down-cast that throws `InternalError` for a compound vector.
[[nodiscard]] const DenseVector& as_dense(const Vector& v);
[[nodiscard]] DenseVector& as_dense(Vector& v);

}  // namespace velkin
