#pragma once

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

/// [H Aᵀ; A 0], where A has a row for each active slot, in ascending order.
[[nodiscard]] KktTriplet kkt_working_set(const SymTMatrix& h, const QpConstraints& constraints,
                                         const SlotStatuses& statuses);

/// The same with a row for every slot: that of an inactive one has only a 1 on the diagonal.
[[nodiscard]] KktTriplet kkt_all_slots(const SymTMatrix& h, const QpConstraints& constraints,
                                       const SlotStatuses& statuses);

/// Adds `delta` to the first `n` diagonal positions.
void add_diagonal_shift(KktTriplet& kkt, int n, double delta);

/// H + delta·I.
[[nodiscard]] std::shared_ptr<const SymTMatrix> shifted_hessian(const SymTMatrix& h, double delta);

}  // namespace velkin
