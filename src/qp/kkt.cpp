/*
 * Assembles KKT matrices as 1-based lower triangles from the Hessian and the active slots, either
 * packed to the free unknowns or at a fixed size with a row for every slot. Slots count the m rows
 * first and then the bounds, so slot m + i is the bound of variable i. Shifts are appended as
 * further diagonal triplets, which relies on repeated positions adding up.
 */
#include "qp/kkt.hpp"

#include <algorithm>
#include <cmath>

namespace velkin {
namespace {

KktTriplet kkt_hessian(const SymTMatrix& h) {
  KktTriplet kkt{.dim = h.n_rows(),
                 .rows = {h.irows().begin(), h.irows().end()},
                 .cols = {h.jcols().begin(), h.jcols().end()},
                 .vals = {h.values().begin(), h.values().end()}};
  for (std::size_t t = 0; t < kkt.vals.size(); ++t) {
    if (kkt.rows[t] < kkt.cols[t]) std::swap(kkt.rows[t], kkt.cols[t]);
  }
  return kkt;
}

}  // namespace

void KktTriplet::add(int row, int col, double value) {
  rows.push_back(std::max(row, col) + 1);
  cols.push_back(std::min(row, col) + 1);
  vals.push_back(value);
}

WorkingSetKkt kkt_working_set(const SymTMatrix& h, const QpConstraints& constraints,
                              const SlotStatuses& statuses) {
  constexpr int kHeld = -1;
  WorkingSetKkt kkt;
  std::vector<int> position(constraints.n(), kHeld);
  for (int i = 0; i < constraints.n(); ++i) {
    if (is_active(statuses[constraints.m() + i])) continue;
    position[i] = kkt.free_variables++;
    kkt.unknowns.push_back(i);
  }
  // Drops the entries of held variables, whose share the caller must take to the right-hand side.
  // With n = 3, variable 1 on its bound and row 0 active, the unknowns are {0, 2, 3} and row 0
  // sits at position 2.
  const auto add = [&](int row, int variable, double value) {
    if (row != kHeld && position[variable] != kHeld) kkt.matrix.add(row, position[variable], value);
  };

  const std::span<const int> rows = h.irows(), cols = h.jcols();
  for (int t = 0; t < h.nnz(); ++t) add(position[rows[t] - 1], cols[t] - 1, h.values()[t]);
  // The rows follow the free variables, and `dim` doubles as the position of the next one.
  kkt.matrix.dim = kkt.free_variables;
  for (int row = 0; row < constraints.m(); ++row) {
    if (!is_active(statuses[row])) continue;
    for (const auto& [column, value] : constraints.entries(row)) add(kkt.matrix.dim, column, value);
    ++kkt.matrix.dim;
    kkt.unknowns.push_back(constraints.n() + row);
  }
  return kkt;
}

KktTriplet kkt_all_slots(const SymTMatrix& h, const QpConstraints& constraints,
                         const SlotStatuses& statuses) {
  KktTriplet kkt = kkt_hessian(h);
  for (int slot = 0; slot < constraints.slots(); ++slot, ++kkt.dim) {
    if (is_active(statuses[slot])) {
      for (const auto& [column, value] : constraints.entries(slot)) kkt.add(kkt.dim, column, value);
    } else {
      // Keeps the unknown of an inactive slot uncoupled and the matrix nonsingular in it, at the
      // price of one more positive eigenvalue.
      kkt.add(kkt.dim, kkt.dim, 1.0);
    }
  }
  return kkt;
}

void add_diagonal_shift(KktTriplet& kkt, int n, double delta) {
  if (delta == 0.0) return;
  for (int i = 0; i < n; ++i) kkt.add(i, i, delta);
}

double dominance_shift(std::span<const int> rows, std::span<const int> cols,
                       std::span<const double> vals, int n) {
  // For [1 3; 3 2] the excesses are 3 − 1 = 2 and 3 − 2 = 1, so the result is 2. Repeated
  // off-diagonal entries add their magnitudes, which can only raise it.
  std::vector<double> excess(n);
  for (std::size_t t = 0; t < vals.size(); ++t) {
    const int i = rows[t] - 1, j = cols[t] - 1;
    if (i >= n || j >= n) continue;
    if (i == j) {
      excess[i] -= vals[t];
    } else {
      excess[i] += std::abs(vals[t]);
      excess[j] += std::abs(vals[t]);
    }
  }
  return excess.empty() ? 0.0 : *std::ranges::max_element(excess);
}

std::shared_ptr<const SymTMatrix> shifted_hessian(const SymTMatrix& h, double delta) {
  KktTriplet sum = kkt_hessian(h);
  add_diagonal_shift(sum, sum.dim, delta);
  return std::make_shared<SymTMatrix>(
      SymTMatrixSpace::create(sum.dim, std::move(sum.rows), std::move(sum.cols)), sum.vals);
}

}  // namespace velkin
