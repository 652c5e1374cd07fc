#include "algorithm/runel_algorithm.hpp"
#include "application/nlp_setup.hpp"
#include "application/runel_application.hpp"
#include "common/option_reader.hpp"
#include "common/option_table.hpp"
#include "common/timing.hpp"
#include "linalg/dense_vector.hpp"
#include "observability/console.hpp"
#include "observability/log.hpp"
#include "tivak-adapter/tivak_factory.hpp"

namespace velkin {
namespace {

constexpr std::uint32_t kSummaryLevel = 3;
constexpr int kTimingCategory = 13;

void print_listings(const OptionsList& options) {
  const OptionReader read(options);
  if (read.is_on("print_user_options")) {
    print_to_stdout("\nList of user-set options:\n\n" + options.print_user_options());
  }
  if (read.is_on("print_options_documentation")) {
    const auto mode = parse_print_options_mode(read.text("print_options_mode").value_or(""));
    const bool advanced = read.is_on("print_advanced_options");
    print_to_stdout("\n# Velkin options registry\n\n" +
                    option_table()->print_options_documentation(mode, advanced));
  }
}

BoundRules bound_rules(const OptionReader& read) {
  BoundRules rules;
  read("fixed_variable_treatment", rules.relax_fixed, "relax_bounds");
  read("nlp_lower_bound_inf", rules.lower_inf);
  read("nlp_upper_bound_inf", rules.upper_inf);
  return rules;
}

void relax_and_scale(OrigRunelNlp& nlp, const OptionReader& read) {
  double relaxation = OrigRunelNlp::kDefaultBoundRelaxation;
  double relaxation_cap = 1e-4;
  read("bound_relax_factor", relaxation);
  read("constr_viol_tol", relaxation_cap);
  nlp.relax_bounds(relaxation, relaxation_cap);

  NlpScalingOptions scaling;
  if (const auto method = read.text("nlp_scaling_method")) {
    scaling.method = parse_nlp_scaling_method(*method);
  }
  read("nlp_scaling_max_gradient", scaling.max_gradient);
  read("nlp_scaling_min_value", scaling.min_value);
  read("nlp_scaling_obj_target_gradient", scaling.obj_target);
  read("nlp_scaling_constr_target_gradient", scaling.constr_target);
  nlp.compute_scaling(scaling);
}

/// A run whose starting point failed ends without an iterate.
bool has_point(const RunelData& data) {
  if (!data.curr) return false;
  const auto* x = dynamic_cast<const DenseVector*>(data.curr->x.get());
  return x != nullptr && x->initialized();
}

void record_final_point(SolveContext& context, SolveStatistics& statistics) {
  statistics.iteration_count = context.data().iter_count;
  statistics.mu = context.data().mu;
  if (!has_point(context.data())) return;
  RunelCalculatedQuantities& cq = context.cq();
  statistics.objective = statistics.final_objective = cq.curr_f();
  statistics.dual_infeasibility = cq.curr_dual_infeasibility();
  statistics.primal_infeasibility = cq.curr_primal_infeasibility();
  statistics.complementarity = cq.curr_complementarity();
  statistics.nlp_error = cq.curr_nlp_error();
}

std::optional<FinalSolution> hand_back_iterate(const OrigRunelNlp& nlp, const RunelData& data,
                                               SolverReturn verdict, const OptionsList& options) {
  if (!has_point(data)) return std::nullopt;
  const IteratesVector& point = *data.curr;
  return hand_back(nlp, {*point.x, *point.y_c, *point.y_d, *point.z_l, *point.z_u, verdict},
                   fixed_multipliers_from_options(options));
}

}  // namespace

RunelApplication::Attempt RunelApplication::solve_interior_point(
    const std::shared_ptr<TNLP>& tnlp) {
  const double start_time = process_elapsed_seconds();
  const OptionReader read(options_);
  print_listings(options_);
  const auto timing = std::make_shared<TimingStatistics>();
  (*timing)[Timer::OverallAlgorithm].start();
  linear_solve_stats_->reset();

  const auto created = create_nlp(tnlp, bound_rules(read));
  if (!created) return {created.error()};
  const std::shared_ptr<OrigRunelNlp>& nlp = *created;
  if (nlp->n_x() >= 1 && nlp->n_x() < nlp->n_c()) {
    return {ApplicationReturnStatus::NotEnoughDegreesOfFreedom};
  }
  const AlgorithmOptions alg_options = AlgorithmOptions::from_options(options_);
  if (!alg_options.hessian_limited_memory &&
      !can_give_exact_hessian(*nlp, "hessian_approximation", logging::kAlgorithm)) {
    return {ApplicationReturnStatus::InvalidOption};
  }
  nlp->set_timing_statistics(timing);
  relax_and_scale(*nlp, read);

  const auto context = std::make_shared<SolveContext>(
      nlp, AlgBuilder::build_aug_solver(alg_options, take_linear_solver_factory()));
  context->data().timing = timing;
  const SolverReturn verdict = iterate(*context, alg_options, *tnlp);
  (*timing)[Timer::OverallAlgorithm].end();
  statistics_.wall_time = process_elapsed_seconds() - start_time;
  record_final_point(*context, statistics_);

  Attempt attempt{to_application_status(verdict)};
  if (hook_ && is_solved(attempt.status)) {
    // The loop tests for convergence before it renews the Hessian.
    if (!alg_options.hessian_limited_memory) context->data().w = context->cq().curr_exact_hessian();
    attempt.context = context;
  }
  attempt.solution = hand_back_iterate(*nlp, context->data(), verdict, options_);
  if (attempt.solution) statistics_.final_objective = attempt.solution->obj_value;

  if (read.is_on("print_timing_statistics")) {
    const std::string report = timing->print_report();
    print_to_stdout(report);
    journalist_.print(kSummaryLevel, kTimingCategory, report);
  }
  return attempt;
}

LinearSolverFactory RunelApplication::take_linear_solver_factory() {
  if (linear_solver_factory_) return std::exchange(linear_solver_factory_, nullptr);
  return tivak_factory(tivak_config_from_options(options_), linear_solve_stats_);
}

RunSettings RunelApplication::run_settings(TNLP& tnlp) const {
  const OptionReader read(options_);
  RunSettings settings{.tnlp = &tnlp, .diagnostics = diagnostics_};
  read("max_iter", settings.max_iter);
  int print_level = 5;
  read("print_level", print_level);
  settings.print_iterations = print_level > 0;
  if (restoration_factory_provider_) {
    settings.restoration_phase = restoration_factory_provider_().create_restoration_phase();
    settings.restoration_phase->set_verbose(settings.print_iterations);
  }
  return settings;
}

SolverReturn RunelApplication::iterate(SolveContext& context, const AlgorithmOptions& alg_options,
                                       TNLP& tnlp) {
  context.data().tol = alg_options.tol;
  RunelAlgorithm algorithm(context, AlgBuilder::build(alg_options, context), run_settings(tnlp));

  std::optional<IterationCaptureGuard> capture;
  if (capture_iterations_) capture.emplace(begin_iteration_capture());
  const SolverReturn verdict = algorithm.optimize();
  statistics_.iterations.clear();
  if (capture) statistics_.iterations = end_iteration_capture(*std::move(capture));
  statistics_.restoration = algorithm.restoration_statistics();
  return verdict;
}

}  // namespace velkin
