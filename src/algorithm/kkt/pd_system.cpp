/*
 * Holds the parts of the primal-dual matrix at one iterate and carries out the elimination of the
 * bound multipliers. A solve goes through `condense` for the right-hand side, a factorisation of
 * the `augmented` system elsewhere, and `recover_bound_multipliers` for the eliminated part;
 * `compute_residuals` then checks the result against the full system. The flat-array versions do
 * the same arithmetic on contiguous storage and require `supports_flat_arrays` to be true. The
 * parts are taken once, in the constructor, so a new iterate needs a new object.
 */
#include "algorithm/kkt/pd_system.hpp"

#include <algorithm>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/runel_data.hpp"
#include "linalg/expansion_matrix.hpp"
#include "linalg/fused.hpp"
#include "linsol/aug_system_solver.hpp"

namespace velkin {

// The elimination is exact only if the two sigmas equal the sums of multiplier over slack across
// the bounds of x and of s, so all of these must come from the same iterate.
PdSystem::PdSystem(const RunelData& data, RunelCalculatedQuantities& cq)
    : w_(data.w),
      j_c_(cq.curr_jac_c()),
      j_d_(cq.curr_jac_d()),
      sigma_x_(cq.curr_sigma_x()),
      sigma_s_(cq.curr_sigma_s()) {
  for (const BoundFamily& family : kBoundFamilies) {
    // The expansion matrix is kept as a bare pointer into `cq`, which must therefore outlive this
    // object.
    bounds_[family.index] = {&cq.expansion(family), cq.curr_slack(family),
                             cq.curr()[family.multiplier]};
  }
}

PdSystem::Tags PdSystem::tags() const {
  Tags tags;
  // The order has to match `kInputNames`, and so does the count, because `next` is not checked: 3
  // matrices, 4 multipliers, 4 slacks and 2 sigmas fill the 13 places.
  auto* next = tags.data();
  for (const Tag tag : {w_->tag(), j_c_->tag(), j_d_->tag()}) *next++ = tag;
  for (const Bounds& bounds : bounds_) *next++ = bounds.multiplier->tag();
  for (const Bounds& bounds : bounds_) *next++ = bounds.slack->tag();
  for (const Tag tag : {sigma_x_->tag(), sigma_s_->tag()}) *next++ = tag;
  return tags;
}

AugSystem PdSystem::augmented(const Perturbation& perturbation) const {
  return {.w = w_.get(),
          .d_x = sigma_x_.get(),
          .delta_x = perturbation.primal,
          .d_s = sigma_s_.get(),
          .delta_s = perturbation.primal,
          .j_c = j_c_.get(),
          .delta_c = perturbation.dual,
          .j_d = j_d_.get(),
          .delta_d = perturbation.dual};
}

// Solving a bound row for Δz and inserting it into the primal row moves sign·P·(r_z / slack) to
// the right-hand side. With sign 1, slack 0.5 and r_z = 0.2, the bounded entry gains 0.4.
const Vector& PdSystem::condense(Part primal, const IteratesView& rhs, Vector& scratch) const {
  const Vector* condensed = rhs[primal];
  for (const BoundFamily& family : bound_families_of(primal)) {
    const Bounds& bounds = bounds_[family.index];
    if (bounds.slack->dim() == 0) continue;
    // Copies just once, at the first family that has bounds; a second family adds to what the
    // first left in `scratch`.
    if (condensed != &scratch) scratch.copy(*condensed);
    bounds.expansion->add_mult_quotient(family.sign, *bounds.slack, *rhs[family.multiplier],
                                        scratch);
    condensed = &scratch;
  }
  return *condensed;
}

// Computes Δz = (r_z − sign·z·Pᵀ·Δprimal) / slack, so the x and s parts of `sol` must already hold
// the solution.
void PdSystem::recover_bound_multipliers(const IteratesView& rhs, IteratesVectorMut& sol) const {
  for (const BoundFamily& family : kBoundFamilies) {
    const Bounds& bounds = bounds_[family.index];
    if (bounds.slack->dim() == 0) continue;
    bounds.expansion->trans_mult_quotient_update(-family.sign, *bounds.slack,
                                                 *rhs[family.multiplier], *bounds.multiplier,
                                                 *sol[family.primal], *sol[family.multiplier]);
  }
}

void PdSystem::compute_residuals(const Perturbation& perturbation, const IteratesView& rhs,
                                 const IteratesVectorMut& sol, IteratesVectorMut& resid) const {
  // The factor 0 overwrites whatever `resid` held. Each first product into a block does so, and
  // the later ones accumulate; changing the order would lose terms.
  w_->mult_vector(1.0, *sol.x, 0.0, *resid.x);
  j_c_->trans_mult_vector(1.0, *sol.y_c, 1.0, *resid.x);
  j_d_->trans_mult_vector(1.0, *sol.y_d, 1.0, *resid.x);
  resid.s->add_one_vector(-1.0, *sol.y_d, 0.0);
  j_c_->mult_vector(1.0, *sol.x, 0.0, *resid.y_c);
  j_d_->mult_vector(1.0, *sol.x, 0.0, *resid.y_d);
  resid.y_d->axpy(-1.0, *sol.s);

  for (const BoundFamily& family : kBoundFamilies) {
    const Bounds& bounds = bounds_[family.index];
    if (bounds.slack->dim() == 0) continue;
    const Part part = family.multiplier;
    bounds.expansion->mult_vector(-family.sign, *sol[part], 1.0, *resid[family.primal]);
    // The residual first receives the step of the slack.
    bounds.expansion->trans_mult_vector(family.sign, *sol[family.primal], 0.0, *resid[part]);
    // On entry `out` holds sign·Pᵀ·Δprimal. With slack 0.5, z = 2, Δz = 0.8, r = 0.2 and a slack
    // step of −0.1, the result is 0.4 − 0.2 − 0.2 = 0. The right-hand side is subtracted here, so
    // the loops below leave out the bound rows.
    for_each_entry([](double& out, double slack, double z, double dz,
                      double r) { out = slack * dz + z * out - r; },
                   update(*resid[part]), *bounds.slack, *bounds.multiplier, *sol[part], *rhs[part]);
  }

  for (const Part part : {Part::X, Part::S}) {
    resid[part]->add_two_vectors(perturbation.primal, *sol[part], -1.0, *rhs[part], 1.0);
  }
  // The shift enters the constraint rows with a minus sign, unlike in the x and s rows above.
  for (const Part part : {Part::Yc, Part::Yd}) {
    resid[part]->add_two_vectors(-perturbation.dual, *sol[part], -1.0, *rhs[part], 1.0);
  }
}

// Flat arrays.

bool PdSystem::supports_flat_arrays() const {
  return std::all_of(bounds_.begin(), bounds_.end(), [](const Bounds& bounds) {
    // `for_each_flat_bound` uses the result of this cast without a check.
    return bounds.expansion->as<ExpansionMatrix>() != nullptr;
  });
}

std::size_t PdSystem::augmented_dim() const {
  return static_cast<std::size_t>(sigma_x_->dim()) + sigma_s_->dim() + constraint_count();
}

std::size_t PdSystem::dim() const {
  std::size_t dim = augmented_dim();
  for (const Bounds& bounds : bounds_) dim += bounds.slack->dim();
  return dim;
}

/// Calls `visit(row of the multiplier, row of what it bounds, sign, slack, multiplier)`.
template <class Visit>
void PdSystem::for_each_flat_bound(Visit visit) const {
  // The rows of the multipliers follow the augmented part and run on across the families, so
  // `kBoundFamilies` must list them in the order of `kParts`.
  std::size_t row = augmented_dim();
  for (const BoundFamily& family : kBoundFamilies) {
    const Bounds& bounds = bounds_[family.index];
    const auto positions = bounds.expansion->as<ExpansionMatrix>()->expanded_pos();
    const auto slacks = as_dense(*bounds.slack).values();
    const auto multipliers = as_dense(*bounds.multiplier).values();
    // Positions count within x or s, and s lies behind x: with three entries in x, position 0 of s
    // is row 3.
    const std::size_t primal_start = family.primal == Part::X ? 0 : sigma_x_->dim();
    for (std::size_t i = 0; i < positions.size(); ++i) {
      visit(row++, primal_start + positions[i], family.sign, slacks[i], multipliers[i]);
    }
  }
}

void PdSystem::condense(std::span<const double> rhs, std::span<double> aug_rhs) const {
  // The size of `aug_rhs` decides how much is copied, so it must be `augmented_dim()`; the bound
  // rows behind it are read below.
  std::copy_n(rhs.begin(), aug_rhs.size(), aug_rhs.begin());
  for_each_flat_bound([&](std::size_t row, std::size_t primal, double sign, double slack, double) {
    // Accumulates, because an entry with both a lower and an upper bound is visited twice.
    aug_rhs[primal] += sign * rhs[row] / slack;
  });
}

void PdSystem::recover_bound_multipliers(std::span<const double> rhs, std::span<double> sol) const {
  // Reads only the augmented part of `sol` and writes only behind it, so the order of the visits
  // does not matter. With sign −1, z = 2, slack 0.5, r = 0.2 and Δprimal = 0.1, the result is (0.2
  // + 0.2) / 0.5 = 0.8.
  for_each_flat_bound([&](std::size_t row, std::size_t primal, double sign, double slack,
                          double z) { sol[row] = (rhs[row] - sign * z * sol[primal]) / slack; });
}

}  // namespace velkin
