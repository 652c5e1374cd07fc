/*
 * Finds, by repeated trial, the diagonal shifts δx and δc with which a matrix can be factored. A
 * new matrix enters through `begin_new_system`; each failed factorisation then comes back through
 * one of the two `perturb_` methods, which raise the shifts or give up. Meanwhile `test_state_`
 * records which shifts are being tried, and `settle_degeneracy_test` turns the outcome into
 * verdicts on the two blocks. Those verdicts, the test count and `last_delta_x_` carry over to
 * later matrices, so calls must follow the order of the factorisations.
 */
#include "algorithm/kkt/pd_perturbation_handler.hpp"

#include <algorithm>
#include <cmath>

#include "algorithm/runel_data.hpp"
#include "common/environment.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

constexpr double kFirstHessianPerturbation = 1e-4;
constexpr double kMinHessianPerturbation = 1e-20;
constexpr double kMaxHessianPerturbation = 1e20;
// A new matrix starts below the δx that served last, so the shift can shrink again over the
// iterations: after 3e-4 it starts at 1e-4.
constexpr double kDecreaseFactor = 1.0 / 3.0;
constexpr double kIncreaseFactor = 8.0;
constexpr double kFastIncreaseFactor = 100.0;
/// Once δx is this far above its last value, that value is no guide any more.
constexpr double kFastIncreaseRatio = 1e5;
/// After so many inconclusive tests, the block under test is declared degenerate.
constexpr int kDegeneracyTestLimit = 3;

// Shrinks slowly with mu: mu = 1e-8 gives 1e-8 · 1e-2 = 1e-10. For mu = 0 the result is 0, which
// is why callers test the value before relying on it.
double constraint_regularization(double mu) {
  constexpr double kFactor = 1e-8;
  constexpr double kExponent = 0.25;
  return kFactor * std::pow(mu, kExponent);
}

}  // namespace

bool PDPerturbationHandler::begin_new_system(RunelData& data) {
  // Must come first: it judges the previous matrix by `test_state_`, which is overwritten below.
  settle_degeneracy_test(data);
  if (current_.primal > 0.0) last_delta_x_ = current_.primal;
  // This state also covers a block already known to be degenerate, whose shift is then positive
  // from the start. The test concerns the undetermined block alone.
  test_state_ = has_undetermined_block() ? DegeneracyTest::TestZeroCZeroX : DegeneracyTest::NoTest;

  current_ = {};
  if (jacobian_ == Degeneracy::Degenerate) {
    current_.dual = constraint_regularization(data.mu);
    data.info_string += 'l';
  }
  if (hessian_ == Degeneracy::Degenerate) return next_delta_x(data);
  data.regularization = 0.0;
  return true;
}

bool PDPerturbationHandler::perturb_for_singularity(RunelData& data) {
  if (has_undetermined_block() && test_state_ != DegeneracyTest::NoTest) {
    return start_next_test(data);
  }
  // Outside the tests δc is tried first, since it alone cures dependent constraints; δx grows only
  // once δc is in place.
  if (current_.dual > 0.0) return next_delta_x(data);
  current_.dual = constraint_regularization(data.mu);
  data.info_string += 'L';
  // With mu = 0 there is no δc to be had, and the same matrix must not be factored for ever.
  return current_.dual > 0.0 || next_delta_x(data);
}

bool PDPerturbationHandler::perturb_for_wrong_inertia(RunelData& data) {
  if (env_is_set("VELKIN_DBG_PERT")) {
    VELKIN_DEBUG(logging::kLinsol,
                 "[PERT] iter={} WRONG_INERTIA mu={:.2e} dx_last={:.2e} dx_curr={:.2e}",
                 data.iter_count, data.mu, last_delta_x_, current_.primal);
  }
  // Wrong inertia still means that the matrix was not singular, which is the answer a running test
  // waits for.
  settle_degeneracy_test(data);
  if (next_delta_x(data)) return true;
  // With δc already in place and δx past its limit, nothing is left to try.
  if (current_.dual > 0.0) return false;

  // No δx alone will do: start over, now with δc.
  test_state_ = DegeneracyTest::NoTest;
  current_ = {.primal = 0.0, .dual = constraint_regularization(data.mu)};
  // The verdict was reached without the δc now added, so it is opened again. The test count stays
  // at its limit, so one more inconclusive test restores it.
  if (hessian_ == Degeneracy::Degenerate) hessian_ = Degeneracy::Undetermined;
  return current_.dual > 0.0 && next_delta_x(data);
}

bool PDPerturbationHandler::has_undetermined_block() const {
  return hessian_ == Degeneracy::Undetermined || jacobian_ == Degeneracy::Undetermined;
}

// Zero marks the first δx for this matrix; later calls raise it. With no earlier value the
// sequence is 1e-4, 1e-2, 1, since any δx exceeds 1e5 · 0. After a last value of 3e-3 it is 1e-3,
// 8e-3, 6.4e-2 and so on, with the factor 100 taking over above 300.
bool PDPerturbationHandler::next_delta_x(RunelData& data) {
  double& delta_x = current_.primal;
  if (delta_x == 0.0) {
    delta_x = last_delta_x_ == 0.0
                  ? kFirstHessianPerturbation
                  : std::max(kMinHessianPerturbation, last_delta_x_ * kDecreaseFactor);
  } else {
    delta_x *= delta_x > kFastIncreaseRatio * last_delta_x_ ? kFastIncreaseFactor : kIncreaseFactor;
  }
  if (delta_x > kMaxHessianPerturbation) {
    // Forgetting the old value lets the second attempt in `perturb_for_wrong_inertia` begin at
    // 1e-4 again.
    last_delta_x_ = 0.0;
    data.info_string += "dx";
    return false;
  }
  data.regularization = delta_x;
  return true;
}

/// The matrix under test was singular: tries δc alone, then δx alone, then both.
bool PDPerturbationHandler::start_next_test(RunelData& data) {
  if (test_state_ == DegeneracyTest::TestZeroCZeroX && jacobian_ == Degeneracy::Undetermined) {
    current_.dual = constraint_regularization(data.mu);
    test_state_ = DegeneracyTest::TestPositiveCZeroX;
    return true;
  }

  DegeneracyTest next = DegeneracyTest::TestPositiveCPositiveX;
  // The Jacobian is already judged, so a test of δc would teach nothing. δc keeps the value that
  // `begin_new_system` gave it.
  if (test_state_ == DegeneracyTest::TestZeroCZeroX) {
    next = DegeneracyTest::TestZeroCPositiveX;
  } else if (test_state_ == DegeneracyTest::TestPositiveCZeroX) {
    // δc alone did not help; it is withdrawn so that a success can be credited to δx.
    current_.dual = 0.0;
    next = DegeneracyTest::TestZeroCPositiveX;
  } else if (test_state_ == DegeneracyTest::TestZeroCPositiveX) {
    // δx is not reset when δc joins it: `next_delta_x` raises it further, for instance from 1e-4
    // to 1e-2.
    current_.dual = constraint_regularization(data.mu);
  }
  if (!next_delta_x(data)) return false;
  test_state_ = next;
  return true;
}

/// The matrix under test was not singular, so a block that went unperturbed is sound.
void PDPerturbationHandler::settle_degeneracy_test(RunelData& data) {
  switch (test_state_) {
    case DegeneracyTest::NoTest:
      break;
    case DegeneracyTest::TestZeroCZeroX:
      if (hessian_ == Degeneracy::Undetermined && jacobian_ == Degeneracy::Undetermined) {
        hessian_ = jacobian_ = Degeneracy::NotDegenerate;
        data.info_string += "Nhj ";
      }
      // If the branch above has just cleared both blocks, these two calls find nothing
      // undetermined and add no second mark.
      clear_of_suspicion(hessian_, "Nh ", data);
      clear_of_suspicion(jacobian_, "Nj ", data);
      break;
    // Success with δc throws suspicion on the Jacobian, but one case may be chance, so it is
    // counted rather than believed.
    case DegeneracyTest::TestPositiveCZeroX:
      clear_of_suspicion(hessian_, "Nh ", data);
      if (jacobian_ != Degeneracy::Undetermined) break;
      if (count_inconclusive_test()) {
        jacobian_ = Degeneracy::Degenerate;
        data.info_string += "Dj ";
      }
      data.info_string += 'L';
      break;
    case DegeneracyTest::TestZeroCPositiveX:
      clear_of_suspicion(jacobian_, "Nj ", data);
      if (hessian_ == Degeneracy::Undetermined && count_inconclusive_test()) {
        hessian_ = Degeneracy::Degenerate;
        data.info_string += "Dh ";
      }
      break;
    case DegeneracyTest::TestPositiveCPositiveX:
      if (count_inconclusive_test()) {
        // Nothing tells the two blocks apart here, so both are condemned, even one cleared
        // earlier.
        hessian_ = jacobian_ = Degeneracy::Degenerate;
        data.info_string += "Dhj ";
      }
      data.info_string += 'L';
      break;
  }
}

void PDPerturbationHandler::clear_of_suspicion(Degeneracy& block, std::string_view mark,
                                               RunelData& data) {
  if (block != Degeneracy::Undetermined) return;
  block = Degeneracy::NotDegenerate;
  data.info_string += mark;
}

/// True when the limit is reached. The count runs over the whole solve.
bool PDPerturbationHandler::count_inconclusive_test() {
  // One count serves both blocks: the kind of test that reaches the limit decides which block is
  // condemned.
  return ++degen_test_count_ >= kDegeneracyTestLimit;
}

}  // namespace velkin
