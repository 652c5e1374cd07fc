/*
 * Formats the rows of the iteration table as text. write_output takes the measures of the user's
 * problem from cq and passes them to format_iteration_row, which adds the columns that come from
 * data alone.
 */
#include "algorithm/output/iteration_output.hpp"

#include <cmath>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/runel_data.hpp"
#include "common/number_format.hpp"

namespace velkin {

// The widths must agree with the header text that is printed above the rows.
std::string format_iteration_row(const RunelData& data, char marker, const RowMeasures& measures) {
  const auto brief = [](double x) { return format_sci(2, x); };
  // Shows the power of ten: 1e-3 becomes -3.0. Zero would become -inf, hence the separate "-" for
  // a regularization of 0.
  const auto magnitude = [](double x) { return format_text("{:.1f}", std::log10(x)); };
  return format_text(
      "{:>4}{}{:>14} {:>8} {:>8} {:>6} {:>8} {:>6} {:>8} {:>8}{}{:>3}", data.iter_count, marker,
      format_sci(7, measures.objective), brief(measures.inf_pr), brief(measures.inf_du),
      magnitude(data.mu), brief(data.step_norm()),
      data.regularization == 0.0 ? std::string("-") : magnitude(data.regularization),
      brief(data.alpha_dual), brief(data.alpha_primal), letter_of(data.step_kind), data.ls_trials);
}

std::string OrigIterationOutput::write_output(const RunelData& data,
                                              RunelCalculatedQuantities& cq) {
  std::string row = format_iteration_row(data, ' ',
                                         {.objective = cq.curr_unscaled_f(),
                                          .inf_pr = cq.curr_primal_infeasibility(),
                                          .inf_du = cq.curr_dual_infeasibility()});
  if (print_info_string_ && !data.info_string.empty()) row += ' ' + data.info_string;
  return row;
}

}  // namespace velkin
