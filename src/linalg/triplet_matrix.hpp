#pragma once

#include <memory>
#include <span>
#include <vector>

#include "common/large_vector.hpp"
#include "linalg/matrix.hpp"

namespace velkin {

/// The positions of a sparse matrix's entries, 1-based and in any order. Entries at the same
/// position add up. The indices are checked once, on construction.
class TripletPattern {
 public:
  [[nodiscard]] int n_rows() const { return n_rows_; }
  [[nodiscard]] int n_cols() const { return n_cols_; }
  [[nodiscard]] int nnz() const { return static_cast<int>(irows_.size()); }
  [[nodiscard]] std::span<const int> irows() const { return irows_; }
  [[nodiscard]] std::span<const int> jcols() const { return jcols_; }

  /// The same shape and the same positions in the same order.
  [[nodiscard]] bool same_as(const TripletPattern& other) const;

 protected:
  TripletPattern(const char* kind, int n_rows, int n_cols, std::vector<int> irows,
                 std::vector<int> jcols);

 private:
  friend class GenTMatrix;
  friend class SymTMatrix;

  int n_rows_;
  int n_cols_;
  std::vector<int> irows_;
  std::vector<int> jcols_;
  /// Where products flatten compound vectors. It is kept here because patterns outlive matrices.
  mutable std::vector<double> scratch_;
};

class GenTMatrixSpace final : public TripletPattern {
 public:
  GenTMatrixSpace(int n_rows, int n_cols, std::vector<int> irows, std::vector<int> jcols);
  [[nodiscard]] static std::shared_ptr<const GenTMatrixSpace> create(int n_rows, int n_cols,
                                                                     std::vector<int> irows,
                                                                     std::vector<int> jcols);
};

/// An entry (i, j), in either triangle, also stands for (j, i).
class SymTMatrixSpace final : public TripletPattern {
 public:
  SymTMatrixSpace(int dim, std::vector<int> irows, std::vector<int> jcols);
  [[nodiscard]] static std::shared_ptr<const SymTMatrixSpace> create(int dim,
                                                                     std::vector<int> irows,
                                                                     std::vector<int> jcols);

  [[nodiscard]] int dim() const { return n_rows(); }
};

using GenTMatrixSpacePtr = std::shared_ptr<const GenTMatrixSpace>;
using SymTMatrixSpacePtr = std::shared_ptr<const SymTMatrixSpace>;

/// One value for each position of a shared pattern: what `GenTMatrix` and `SymTMatrix` have in
/// common.
template <class Interface, class Space>
class TripletStorage : public Interface {
 public:
  [[nodiscard]] const std::shared_ptr<const Space>& space() const { return space_; }
  [[nodiscard]] int nnz() const { return space_->nnz(); }
  [[nodiscard]] std::span<const int> irows() const { return space_->irows(); }
  [[nodiscard]] std::span<const int> jcols() const { return space_->jcols(); }
  [[nodiscard]] std::span<const double> values() const { return values_; }
  /// False while the values are still the zeros that the matrix started with.
  [[nodiscard]] bool initialized() const { return initialized_; }

  void set_values(std::span<const double> values);
  /// The values for changing in place. The tag is renewed now.
  [[nodiscard]] std::span<double> values_mut();

 protected:
  template <class... Shape>
  explicit TripletStorage(const std::shared_ptr<const Space>& space, Shape... shape)
      : Interface(shape...),
        space_(space),
        values_(filled_large(space->nnz(), 0.0)),
        initialized_(values_.empty()) {}

 private:
  bool has_valid_numbers_impl() const override;

  std::shared_ptr<const Space> space_;
  std::vector<double> values_;
  bool initialized_;
};

extern template class TripletStorage<Matrix, GenTMatrixSpace>;
extern template class TripletStorage<SymMatrix, SymTMatrixSpace>;

/// A sparse matrix in triplet form. Its products take dense and compound vectors alike.
class GenTMatrix final : public TripletStorage<Matrix, GenTMatrixSpace> {
 public:
  /// All values are zero.
  explicit GenTMatrix(const GenTMatrixSpacePtr& space);
  GenTMatrix(const GenTMatrixSpacePtr& space, std::span<const double> values);

 private:
  void mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const override;
  void trans_mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const override;
  void compute_row_amax_impl(Vector& rows_norms, bool init) const override;
  void compute_col_amax_impl(Vector& cols_norms, bool init) const override;
};

/// A symmetric sparse matrix in triplet form. Its maxima replace what the target held.
class SymTMatrix final : public TripletStorage<SymMatrix, SymTMatrixSpace> {
 public:
  /// All values are zero.
  explicit SymTMatrix(const SymTMatrixSpacePtr& space);
  SymTMatrix(const SymTMatrixSpacePtr& space, std::span<const double> values);

 private:
  void mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const override;
  void compute_row_amax_impl(Vector& rows_norms, bool init) const override;
};

}  // namespace velkin
