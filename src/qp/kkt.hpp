#pragma once

#include <memory>
#include <span>
#include <vector>

#include "qp/qp_constraints.hpp"

namespace velkin {

/// The lower triangle of a symmetric matrix in 1-based triplets. Repeated positions add up.
struct KktTriplet {
  int dim = 0;
  std::vector<int> rows;
  std::vector<int> cols;
  std::vector<double> vals;

  /// `row` and `col` count from 0, and name a place in either triangle.
  void add(int row, int col, double value);

  bool operator==(const KktTriplet&) const = default;
};

/// [H Aᵀ; A 0] for the active rows and the free variables. A variable on its bound is no unknown,
/// which keeps the matrix small where most are.
struct WorkingSetKkt {
  KktTriplet matrix;
  int free_variables = 0;
  /// What each row of the matrix stands for: i for variable i, and then n + j for row j.
  std::vector<int> unknowns;
};

[[nodiscard]] WorkingSetKkt kkt_working_set(const SymTMatrix& h, const QpConstraints& constraints,
                                            const SlotStatuses& statuses);

/// [H Aᵀ; A D] for all variables and all slots. An inactive slot has a zero row in A and a 1 in the
/// diagonal matrix D; an active one has a 0 in D.
[[nodiscard]] KktTriplet kkt_all_slots(const SymTMatrix& h, const QpConstraints& constraints,
                                       const SlotStatuses& statuses);

/// Adds `delta` to the first `n` diagonal positions.
void add_diagonal_shift(KktTriplet& kkt, int n, double delta);

/// The largest of Σ_{j≠i} |h_ij| − h_ii over the first `n` rows and columns of a symmetric matrix
/// given by one triangle in 1-based triplets. H + δ·I is diagonally dominant, and so positive
/// definite, for every δ above it: a larger shift cannot change the inertia of a KKT matrix.
[[nodiscard]] double dominance_shift(std::span<const int> rows, std::span<const int> cols,
                                     std::span<const double> vals, int n);

/// H + delta·I.
[[nodiscard]] std::shared_ptr<const SymTMatrix> shifted_hessian(const SymTMatrix& h, double delta);

}  // namespace velkin
