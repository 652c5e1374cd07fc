#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "linalg/dense_vector.hpp"

namespace velkin {

/// The block structure of compound vectors: one dense space for each component.
class CompoundVectorSpace {
 public:
  /// A space whose components are still to be given with `set_comp`.
  CompoundVectorSpace(int n_comp_spaces, int total_dim);
  /// A complete space with components of these dimensions.
  [[nodiscard]] static std::shared_ptr<const CompoundVectorSpace> create(
      std::initializer_list<int> comp_dims);

  void set_comp(int icomp, DenseVectorSpacePtr space);

  [[nodiscard]] int total_dim() const { return total_dim_; }
  [[nodiscard]] int n_comp_spaces() const { return static_cast<int>(comp_spaces_.size()); }
  /// Null for a component that has not been set.
  [[nodiscard]] std::span<const DenseVectorSpacePtr> comp_spaces() const { return comp_spaces_; }

 private:
  int total_dim_;
  std::vector<DenseVectorSpacePtr> comp_spaces_;
};

using CompoundVectorSpacePtr = std::shared_ptr<const CompoundVectorSpace>;

/// A vector made of dense blocks, which it owns. Each block keeps its own tag and memos.
class CompoundVector final : public Vector {
 public:
  static constexpr Kind kKind = Kind::Compound;

  /// A vector of uninitialised blocks.
  explicit CompoundVector(CompoundVectorSpacePtr space);

  [[nodiscard]] std::unique_ptr<Vector> make_new() const override;

  [[nodiscard]] const CompoundVectorSpacePtr& space() const { return space_; }
  [[nodiscard]] int n_comps() const { return static_cast<int>(comps_.size()); }
  [[nodiscard]] const DenseVector& comp(int i) const;
  [[nodiscard]] std::span<const DenseVector> comps() const { return comps_; }

  /// Blocks for writing. The tag is renewed now, so finish the writes before asking the compound
  /// vector for any result.
  [[nodiscard]] DenseVector& comp_mut(int i);
  [[nodiscard]] std::span<DenseVector> comps_mut();

 private:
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

  CompoundVectorSpacePtr space_;
  std::vector<DenseVector> comps_;
};

/// The down-cast that throws `InternalError` for a dense vector.
[[nodiscard]] const CompoundVector& as_compound(const Vector& v);
[[nodiscard]] CompoundVector& as_compound(Vector& v);

}  // namespace velkin
