/*
 * Continues from `data.curr` if its x and s hold values, and otherwise rebuilds it from the
 * problem. Values that are already there keep their x and s unchanged; the push inside the bounds
 * belongs to the rebuilding path. Both paths then limit the multipliers, and a positive target
 * replaces mu.
 */
#include "algorithm/init/warm_start_iterate_initializer.hpp"

#include <utility>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/init/bound_push.hpp"
#include "algorithm/runel_data.hpp"
#include "common/numeric.hpp"
#include "linalg/dense_vector.hpp"
#include "nlp/runel_nlp.hpp"

namespace velkin {
namespace {

/// An empty x counts as initialised although nobody wrote it, so s is asked too.
bool has_values(const IteratesVector& iterate) {
  // A vector that is not dense cannot be asked, and counts as initialised.
  const auto initialized = [](const Vector& part) {
    const auto* dense = part.as<DenseVector>();
    return dense == nullptr || dense->initialized();
  };
  return initialized(*iterate.x) && initialized(*iterate.s);
}

}  // namespace

WarmStartIterateInitializer::WarmStartIterateInitializer(AlgorithmOptions options)
    : options_(std::move(options)) {}

bool WarmStartIterateInitializer::set_initial_iterates(RunelData& data,
                                                       RunelCalculatedQuantities& cq,
                                                       AugSystemSolver& /*aug_solver*/) {
  if (!data.curr) return false;
  if (!has_values(*data.curr) && !read_iterate_from_problem(data, cq)) return false;
  bound_multipliers(*data.curr);
  if (options_.warm_start_target_mu > 0.0) data.mu = options_.warm_start_target_mu;
  return true;
}

// `data.curr` is replaced at the very end, so it is unchanged when the problem has no starting x.
bool WarmStartIterateInitializer::read_iterate_from_problem(RunelData& data,
                                                            RunelCalculatedQuantities& cq) const {
  IteratesVectorMut start = data.curr->make_new_zero();
  RunelNlp& nlp = cq.nlp();
  if (!nlp.starting_x(*start.x)) return false;
  // Needs x to be filled in already, because s is computed from it.
  make_primal_start_interior(
      start, cq, {options_.warm_start_bound_push, options_.warm_start_bound_frac},
      {options_.warm_start_slack_bound_push, options_.warm_start_slack_bound_frac});
  nlp.starting_constraint_multipliers(*start.y_c, *start.y_d);
  nlp.starting_bound_multipliers(*start.z_l, *start.z_u, *start.v_l, *start.v_u);
  data.curr = std::move(start).freeze();
  return true;
}

void WarmStartIterateInitializer::bound_multipliers(IteratesVector& iterate) const {
  // A maximum of zero or less means no limit: with 0 an entry of −3e7 stays, with 1e6 it becomes
  // −1e6.
  const double limit =
      options_.warm_start_mult_init_max > 0.0 ? options_.warm_start_mult_init_max : kInfinity;
  iterate.y_c = clamp_vector(*iterate.y_c, -limit, limit);
  iterate.y_d = clamp_vector(*iterate.y_d, -limit, limit);
  // With zeros here the complementarity would be 0, and an adaptive mu could never leave it.
  for (const BoundFamily& family : kBoundFamilies) {
    // With a push of 0.001 and a limit of 1e6, 0 becomes 0.001, 5 stays and 2e7 becomes 1e6. A
    // dense part without values counts as zeros and so ends up at the push throughout, which
    // matters because `has_values` asks about x and s alone.
    iterate[family.multiplier] =
        clamp_vector(*iterate[family.multiplier], options_.warm_start_mult_bound_push, limit);
  }
}

}  // namespace velkin
