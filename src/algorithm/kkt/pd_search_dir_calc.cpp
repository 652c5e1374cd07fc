/*
 * Sets up right-hand sides for the primal-dual system at the current iterate and has `pd_solver_`
 * solve them. The search direction and the second-order correction share the barrier residuals;
 * the affine and centering directions build their own. Results go into `data`, except the
 * correction, which is returned to the caller. For Mehrotra's corrector, the affine direction must
 * be computed before the search direction and at the same iterate, which is checked by comparing
 * tags.
 */
#include "algorithm/kkt/pd_search_dir_calc.hpp"

#include <utility>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/kkt/pd_full_space_solver.hpp"
#include "algorithm/runel_data.hpp"
#include "common/error.hpp"
#include "linalg/fused.hpp"

namespace velkin {
namespace {

// The right-hand sides hold the residuals unnegated, so the minus sign of Newton's method enters
// through `alpha`.
constexpr PdSolveMode kNewtonStep{.alpha = -1.0};

// The methods shape their vectors after `curr`, and `corrector_direction` dereferences it
// unchecked, so this has to run first.
void require_current_iterate(const RunelData& data) {
  require(data.curr.has_value(), "PdSearchDirCalc: RunelData::curr is unset");
}

/// The residuals of the barrier problem's optimality conditions. With an affine direction, the
/// complementarities include the product of its steps, which linearisation leaves out.
IteratesVector barrier_residuals(RunelCalculatedQuantities& cq, const IteratesVector* affine) {
  IteratesVector rhs;
  rhs.x = cq.curr_grad_lag_with_damping_x();
  rhs.s = cq.curr_grad_lag_with_damping_s();
  rhs.y_c = cq.curr_c();
  rhs.y_d = cq.curr_d_minus_s();
  for (const BoundFamily& family : kBoundFamilies) {
    auto residual = cq.curr_relaxed_compl(family);
    if (affine != nullptr) {
      // (s + Δs)(z + Δz) contains Δs·Δz, which the linear system drops. With Δs = −0.5 and Δz =
      // 0.4, the residual changes by −0.2.
      for_each_entry([](double& r, double slack_step, double dz) { r += slack_step * dz; },
                     update(*residual), *cq.slack_step(family, *affine),
                     *(*affine)[family.multiplier]);
    }
    rhs[family.multiplier] = std::move(residual);
  }
  return rhs;
}

// Consumes `step` on success, so callers must not use it afterwards.
bool store(bool solved, IteratesVectorMut& step, std::optional<IteratesVector>& slot) {
  if (solved) slot = std::move(step).freeze();
  return solved;
}

}  // namespace

bool PdSearchDirCalc::compute_search_direction(RunelData& data, RunelCalculatedQuantities& cq) {
  require_current_iterate(data);
  const IteratesVector rhs = barrier_residuals(cq, corrector_direction(data));
  IteratesVectorMut step = data.curr->make_new();
  PdSolveMode mode = kNewtonStep;
  if (data.delta) {
    // A direction already stored serves as the starting guess. It approximates −M⁻¹·rhs, while the
    // guess belongs to the system before `alpha` is applied, hence the change of sign.
    step.add_one_vector(-1.0, *data.delta, 0.0);
    mode.improve_solution = true;
  }
  return store(pd_solver_.solve(data, cq, rhs, step, mode), step, data.delta);
}

std::optional<IteratesVector> PdSearchDirCalc::compute_soc_step(RunelData& data,
                                                                RunelCalculatedQuantities& cq,
                                                                const Vector& c_soc,
                                                                const Vector& dms_soc) {
  require(data.curr.has_value(), "PdSearchDirCalc::compute_soc_step: curr is unset");
  const IteratesVector residuals = barrier_residuals(cq, nullptr);
  // The view only borrows, so `residuals` must live until the solve is done. Replacing two
  // pointers exchanges the constraint rows without copying the rest.
  IteratesView rhs = residuals;
  rhs.y_c = &c_soc;
  rhs.y_d = &dms_soc;
  IteratesVectorMut step = data.curr->make_new();
  if (!pd_solver_.solve(data, cq, rhs, step, kNewtonStep)) return std::nullopt;
  return std::move(step).freeze();
}

bool PdSearchDirCalc::compute_affine_direction(RunelData& data, RunelCalculatedQuantities& cq) {
  require_current_iterate(data);
  IteratesVector rhs;
  rhs.x = cq.curr_grad_lag_x();
  rhs.s = cq.curr_grad_lag_s();
  rhs.y_c = cq.curr_c();
  rhs.y_d = cq.curr_d_minus_s();
  for (const BoundFamily& family : kBoundFamilies) rhs[family.multiplier] = cq.curr_compl(family);

  IteratesVectorMut step = data.curr->make_new();
  const bool solved = pd_solver_.solve(data, cq, rhs, step, {.alpha = -1.0, .allow_inexact = true});
  // Recorded only on success: after a failure `data.delta_aff` still holds the older direction,
  // and the tags must go on describing that one.
  if (solved) affine_origin_ = tags_of(*data.curr);
  return store(solved, step, data.delta_aff);
}

// The right-hand side is the difference between the negated residuals for the average
// complementarity and those for mu = 0. In a bound row, −(s·z − mu) − (−s·z) leaves +mu; the
// damping terms leave −mu times their gradient, and the constraints do not depend on mu. The signs
// are therefore already in place, and `alpha` is not set to −1.
bool PdSearchDirCalc::compute_centering_direction(RunelData& data, RunelCalculatedQuantities& cq) {
  require_current_iterate(data);
  const double avrg_compl = cq.curr_avrg_compl();
  IteratesVectorMut rhs = data.curr->make_new();
  rhs.x->add_one_vector(-avrg_compl, *cq.grad_kappa_times_damping_x(), 0.0);
  rhs.s->add_one_vector(-avrg_compl, *cq.grad_kappa_times_damping_s(), 0.0);
  rhs.y_c->set(0.0);
  rhs.y_d->set(0.0);
  for (const BoundFamily& family : kBoundFamilies) rhs[family.multiplier]->set(avrg_compl);

  IteratesVectorMut step = data.curr->make_new();
  const bool solved = pd_solver_.solve(data, cq, rhs, step, {.allow_inexact = true});
  return store(solved, step, data.delta_cen);
}

PdSearchDirCalc::IterateTags PdSearchDirCalc::tags_of(const IteratesVector& iterate) {
  IterateTags tags;
  for (std::size_t i = 0; i < kParts.size(); ++i) tags[i] = iterate[kParts[i]]->tag();
  return tags;
}

/// Not every iteration computes an affine direction, and that of another iterate corrects nothing.
const IteratesVector* PdSearchDirCalc::corrector_direction(const RunelData& data) const {
  // The test for a stored direction comes before the tags are compared. The pointer returned leads
  // into `data.delta_aff` and is good only until that is replaced.
  const bool applies =
      mehrotra_algorithm_ && data.delta_aff && affine_origin_ == tags_of(*data.curr);
  return applies ? &*data.delta_aff : nullptr;
}

}  // namespace velkin
