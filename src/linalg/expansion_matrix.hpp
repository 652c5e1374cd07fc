#pragma once

#include <memory>
#include <span>
#include <vector>

#include "linalg/matrix.hpp"

namespace velkin {

/// Where each entry of a short vector belongs in a long one.
class ExpansionMatrixSpace {
 public:
  /// `positions` has `n_small` entries, each in `offset` .. `offset + n_large - 1`.
  ExpansionMatrixSpace(int n_large, int n_small, std::span<const int> positions, int offset = 0);
  [[nodiscard]] static std::shared_ptr<const ExpansionMatrixSpace> create(
      int n_large, int n_small, std::span<const int> positions, int offset = 0);

  [[nodiscard]] int n_large() const { return n_large_; }
  [[nodiscard]] int n_small() const { return static_cast<int>(expanded_pos_.size()); }
  /// For each short entry, its 0-based position in the long vector.
  [[nodiscard]] std::span<const int> expanded_pos() const { return expanded_pos_; }
  /// For each long entry, its position in the short vector, or −1. Built on the first request.
  [[nodiscard]] std::span<const int> compressed_pos() const;

 private:
  int n_large_;
  std::vector<int> expanded_pos_;
  mutable std::vector<int> compressed_pos_;
};

using ExpansionMatrixSpacePtr = std::shared_ptr<const ExpansionMatrixSpace>;

/// The 0/1 matrix P that scatters a short dense vector into a long one; Pᵀ gathers it back.
class ExpansionMatrix final : public Matrix {
 public:
  explicit ExpansionMatrix(ExpansionMatrixSpacePtr space);
  /// A matrix over a space of its own, from 0-based positions.
  ExpansionMatrix(int n_large, std::span<const int> positions);

  [[nodiscard]] const ExpansionMatrixSpacePtr& space() const { return space_; }
  [[nodiscard]] std::span<const int> expanded_pos() const { return space_->expanded_pos(); }

 private:
  void mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const override;
  void trans_mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const override;
  void compute_row_amax_impl(Vector& rows_norms, bool init) const override;
  void compute_col_amax_impl(Vector& cols_norms, bool init) const override;
  bool has_valid_numbers_impl() const override;
  void add_mult_quotient_impl(double alpha, const Vector& s, const Vector& z,
                              Vector& x) const override;
  void trans_mult_quotient_update_impl(double alpha, const Vector& s, const Vector& r,
                                       const Vector& z, const Vector& d, Vector& x) const override;

  ExpansionMatrixSpacePtr space_;
};

}  // namespace velkin
