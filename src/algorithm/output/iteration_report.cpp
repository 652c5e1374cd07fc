/*
 * Reports an iteration in two forms: a coloured table row on the console and a structured event
 * for logs and captures. The two functions do not depend on each other, and both only read the
 * iteration's data.
 */
#include "algorithm/output/iteration_report.hpp"

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/runel_data.hpp"
#include "observability/console.hpp"
#include "observability/iteration_capture.hpp"
#include "observability/log.hpp"
#include "observability/log_setup.hpp"
#include "observability/row_colours.hpp"

namespace velkin {
namespace {

// Counted in iteration numbers, not printed rows: the header comes with the rows of iterations 0,
// 10, 20 and so on.
constexpr int kRowsPerHeader = 10;
constexpr std::string_view kHeader =
    "iter      objective   inf_pr   inf_du lg(mu)    ||d|| lg(rg) alpha_du alpha_pr  ls\n";

// Step kinds outside restoration all give "none", so the event has its resto_kind field in every
// iteration.
std::string_view restoration_kind(StepKind kind) {
  switch (kind) {
    case StepKind::Restoration:
      return "hard";
    case StepKind::SoftRestorationEnd:
      return "soft_exit";
    case StepKind::SoftRestoration:
      return "soft_stay";
    default:
      return "none";
  }
}

}  // namespace

void print_iteration_row(const RunelData& data, std::string_view row) {
  if (data.iter_count % kRowsPerHeader == 0) print_to_stdout(kHeader);
  // No step led to iteration 0, so its row is styled as if after a full step, whatever
  // alpha_primal holds.
  const double step_size = data.iter_count == 0 ? 1.0 : data.alpha_primal;
  print_styled_line(iteration_row_style(letter_of(data.step_kind), step_size), row);
}

void emit_iteration_event(const RunelData& data, RunelCalculatedQuantities& cq) {
  // Returns before the measures are requested from cq, so that an event nobody receives costs no
  // evaluation.
  if (!json_log_format_active() && !iteration_capture_active()) return;
  // clang-format off
  VELKIN_EVENT(logging::Level::Info, logging::kIteration,
               {"iter", data.iter_count},
               {"objective", cq.curr_unscaled_f()},
               {"inf_pr", cq.curr_primal_infeasibility()},
               {"inf_du", cq.curr_dual_infeasibility()},
               {"mu", data.mu},
               {"d_norm", data.step_norm()},
               {"regularization", data.regularization},
               {"alpha_dual", data.alpha_dual},
               {"alpha_primal", data.alpha_primal},
               {"ls_trials", data.ls_trials},
               {"alpha_char", letter_of(data.step_kind)},
               {"resto_kind", restoration_kind(data.step_kind)});
  // clang-format on
}

}  // namespace velkin
