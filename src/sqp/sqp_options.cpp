/*
 * Fills the settings struct from the option list: it starts from the header's defaults, lets each
 * option write its own field, and finally replaces two counts that are out of range.
 */
#include "sqp/sqp_options.hpp"

#include "common/option_reader.hpp"

namespace velkin {

SqpOptions SqpOptions::from_options(const OptionsList& options) {
  const OptionReader read(options);
  SqpOptions sqp;
  read("sqp_globalization", sqp.globalization, SqpGlobalization::Filter,
       {{"l1-elastic", SqpGlobalization::L1Elastic}});
  // Must come before the read of `sqp_hessian`, so that an explicit choice there prevails.
  if (read.text("hessian_approximation") == "limited-memory") sqp.hessian = SqpHessian::LBfgs;
  read("sqp_hessian", sqp.hessian, SqpHessian::Exact,
       {{"damped-bfgs", SqpHessian::DampedBfgs}, {"lbfgs", SqpHessian::LBfgs}});
  read("sqp_lbfgs_max_history", sqp.lbfgs_max_history);
  read("sqp_max_iter", sqp.max_iter);
  read("sqp_constr_viol_tol", sqp.constr_viol_tol);
  read("sqp_dual_inf_tol", sqp.dual_inf_tol);
  read("sqp_l1_penalty", sqp.l1_penalty);
  read("sqp_l1_penalty_safety", sqp.l1_penalty_safety);
  read("sqp_l1_penalty_max", sqp.l1_penalty_max);
  read("sqp_bt_reduction", sqp.bt_reduction);
  read("sqp_bt_min_alpha", sqp.bt_min_alpha);
  read("sqp_print_level", sqp.print_level);

  const SqpOptions defaults;
  // Zero iterations are allowed, so only a negative limit such as -1 turns into 200; a history of
  // 0 turns into 6.
  if (sqp.max_iter < 0) sqp.max_iter = defaults.max_iter;
  if (sqp.lbfgs_max_history < 1) sqp.lbfgs_max_history = defaults.lbfgs_max_history;
  return sqp;
}

}  // namespace velkin
