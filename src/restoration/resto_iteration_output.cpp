/*
 * Builds the table row of an inner iteration from two sources: objective and violation are
 * measured on the outer problem at the current iterate, while the dual infeasibility remains that
 * of the restoration problem.
 */
#include "restoration/resto_iteration_output.hpp"

#include "algorithm/calculated_quantities.hpp"
#include "restoration/outer_residuals.hpp"

namespace velkin {

std::string RestoIterationOutput::write_output(const RunelData& data,
                                               RunelCalculatedQuantities& cq) {
  const OuterMeasures outer = OuterMeasures::at(orig_nlp_, cq.curr());
  return format_iteration_row(data, 'r',
                              {.objective = outer.objective,
                               .inf_pr = outer.violation,
                               .inf_du = cq.curr_dual_infeasibility()});
}

}  // namespace velkin
