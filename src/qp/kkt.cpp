#include "qp/kkt.hpp"

#include <algorithm>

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

void append_row(KktTriplet& kkt, std::span<const QpConstraints::Entry> entries) {
  for (const auto& [column, value] : entries) kkt.add(kkt.dim, column, value);
  ++kkt.dim;
}

}  // namespace

void KktTriplet::add(int row, int col, double value) {
  rows.push_back(std::max(row, col) + 1);
  cols.push_back(std::min(row, col) + 1);
  vals.push_back(value);
}

KktTriplet kkt_working_set(const SymTMatrix& h, const QpConstraints& constraints,
                           const SlotStatuses& statuses) {
  KktTriplet kkt = kkt_hessian(h);
  for (int slot = 0; slot < constraints.slots(); ++slot) {
    if (is_active(statuses[slot])) append_row(kkt, constraints.entries(slot));
  }
  return kkt;
}

KktTriplet kkt_all_slots(const SymTMatrix& h, const QpConstraints& constraints,
                         const SlotStatuses& statuses) {
  KktTriplet kkt = kkt_hessian(h);
  for (int slot = 0; slot < constraints.slots(); ++slot) {
    const QpConstraints::Entry unit_diagonal{kkt.dim, 1.0};
    append_row(
        kkt, is_active(statuses[slot]) ? constraints.entries(slot) : std::span(&unit_diagonal, 1));
  }
  return kkt;
}

void add_diagonal_shift(KktTriplet& kkt, int n, double delta) {
  if (delta == 0.0) return;
  for (int i = 0; i < n; ++i) kkt.add(i, i, delta);
}

std::shared_ptr<const SymTMatrix> shifted_hessian(const SymTMatrix& h, double delta) {
  KktTriplet sum = kkt_hessian(h);
  add_diagonal_shift(sum, sum.dim, delta);
  return std::make_shared<SymTMatrix>(
      SymTMatrixSpace::create(sum.dim, std::move(sum.rows), std::move(sum.cols)), sum.vals);
}

}  // namespace velkin
