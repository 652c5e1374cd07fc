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
  // Every switch is read before the listing, which then counts it as used.
  const OptionReader read(options);
  const bool user_options = read.is_on("print_user_options");
  const bool documentation = read.is_on("print_options_documentation");
  const auto mode = documentation
                        ? parse_print_options_mode(read.text("print_options_mode").value_or(""))
                        : PrintOptionsMode::Text;
  const bool advanced = documentation && read.is_on("print_advanced_options");
  if (user_options) {
    print_to_stdout("\nList of user-set options:\n\n" + options.print_user_options());
  }
  if (documentation) {
    print_to_stdout("\n# Velkin options registry\n\n" +
                    option_table()->print_options_documentation(mode, advanced));
  }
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
                                               SolverReturn verdict, FixedMultipliers fixed) {
  if (!has_point(data)) return std::nullopt;
  const IteratesVector& point = *data.curr;
  return hand_back(nlp, {*point.x, *point.y_c, *point.y_d, *point.z_l, *point.z_u, verdict}, fixed);
}

/// Σ z·s over the bounds of x and of the slacks, in the user's units. At a point of the barrier
/// problem it is the gap between the objective and the dual bound on its optimum, and so how far
/// the objective may lie above the optimum.
double objective_uncertainty(RunelCalculatedQuantities& cq, double objective_scaling) {
  double sum = 0.0;
  for (const BoundFamily& family : kBoundFamilies) sum += cq.curr_compl(family)->asum();
  return sum / std::abs(objective_scaling);
}

/// The share of the objective's size above which its uncertainty makes the value loose. The sum
/// bounds the error and counts every bound, also those that the solution does not touch, each of
/// which adds about mu while it moves f by far less. On a large problem the sum thus comes to a
/// small share of f by its count alone (a tenth of a percent at 40,000 bounds), however exact f
/// is; a percent is more than that count explains.
constexpr double kLooseObjectiveShare = 1e-2;

}  // namespace

/// Everything that an interior-point run reads of the options. It is all read before the listing of
/// the user's options, so that the listing can say of each whether the run uses it.
struct RunelApplication::RunOptions {
  explicit RunOptions(const OptionsList& options)
      : algorithm(AlgorithmOptions::from_options(options)),
        tivak(tivak_config_from_options(options)),
        fixed_multipliers(fixed_multipliers_from_options(options)),
        bounds(bound_rules_from_options(options)) {
    const OptionReader read(options);
    read("bound_relax_factor", bound_relax_factor);
    read("constr_viol_tol", bound_relax_cap);
    if (const auto method = read.text("nlp_scaling_method")) {
      scaling.method = parse_nlp_scaling_method(*method);
    }
    read("nlp_scaling_max_gradient", scaling.max_gradient);
    read("nlp_scaling_min_value", scaling.min_value);
    read("nlp_scaling_obj_target_gradient", scaling.obj_target);
    read("nlp_scaling_constr_target_gradient", scaling.constr_target);
    read("max_iter", max_iter);
    int print_level = 5;
    read("print_level", print_level);
    print_iterations = print_level > 0;
    print_timing_statistics = read.is_on("print_timing_statistics");
  }

  AlgorithmOptions algorithm;
  TivakConfig tivak;
  FixedMultipliers fixed_multipliers;
  BoundRules bounds;
  double bound_relax_factor = OrigRunelNlp::kDefaultBoundRelaxation;
  double bound_relax_cap = 1e-4;  ///< No bound is relaxed by more than this.
  NlpScalingOptions scaling;
  int max_iter = 3000;
  bool print_iterations = true;
  bool print_timing_statistics = false;
};

RunelApplication::Attempt RunelApplication::solve_interior_point(
    const std::shared_ptr<TNLP>& tnlp) {
  const double start_time = process_elapsed_seconds();
  const RunOptions options(options_);
  print_listings(options_);
  const auto timing = std::make_shared<TimingStatistics>();
  (*timing)[Timer::OverallAlgorithm].start();
  linear_solve_stats_->reset();

  const auto created = create_nlp(tnlp, options.bounds);
  if (!created) return {created.error()};
  const std::shared_ptr<OrigRunelNlp>& nlp = *created;
  if (nlp->n_x() >= 1 && nlp->n_x() < nlp->n_c()) {
    return {ApplicationReturnStatus::NotEnoughDegreesOfFreedom};
  }
  if (!options.algorithm.hessian_limited_memory &&
      !can_give_exact_hessian(*nlp, "hessian_approximation", logging::kAlgorithm)) {
    return {ApplicationReturnStatus::InvalidOption};
  }
  nlp->set_timing_statistics(timing);
  nlp->relax_bounds(options.bound_relax_factor, options.bound_relax_cap);
  nlp->compute_scaling(options.scaling);

  const auto context = std::make_shared<SolveContext>(
      nlp,
      AlgBuilder::build_aug_solver(options.algorithm, take_linear_solver_factory(options.tivak)));
  context->data().timing = timing;
  const SolverReturn verdict = iterate(*context, options, *tnlp);
  (*timing)[Timer::OverallAlgorithm].end();
  statistics_.wall_time = process_elapsed_seconds() - start_time;
  record_final_point(*context, statistics_);

  Attempt attempt{to_application_status(verdict)};
  if (hook_ && is_solved(attempt.status)) {
    // The loop tests for convergence before it renews the Hessian.
    if (!options.algorithm.hessian_limited_memory) {
      context->data().w = context->cq().curr_exact_hessian();
    }
    attempt.context = context;
  }
  attempt.solution = hand_back_iterate(*nlp, context->data(), verdict, options.fixed_multipliers);
  if (attempt.solution) {
    statistics_.final_objective = attempt.solution->obj_value;
    // A success whose values cannot be had at its point is none.
    if (attempt.solution->status != verdict) {
      attempt.status = to_application_status(attempt.solution->status);
    }
    if (is_solved(attempt.status)) {
      attempt.accuracy = ObjectiveAccuracy{
          .objective = attempt.solution->obj_value,
          .at_start = nlp->objective_at_start().value_or(0.0),
          .uncertainty = objective_uncertainty(context->cq(), nlp->objective_scaling()),
          .tol = options.algorithm.tol};
    }
  }

  if (options.print_timing_statistics) {
    const std::string report = timing->print_report();
    print_to_stdout(report);
    journalist_.print(kSummaryLevel, kTimingCategory, report);
  }
  return attempt;
}

/// The tolerance is absolute, in the units of the scaled problem. An objective that is small in
/// those units may meet it while its uncertainty is a large part of its value, and the user then
/// reads a success whose objective holds few digits. The start counts towards the objective's
/// size, so that an optimum at 0, of which no share can be had, passes.
void RunelApplication::warn_if_objective_is_loose(const Attempt& attempt) {
  if (!attempt.accuracy) return;
  const auto [objective, at_start, uncertainty, tol] = *attempt.accuracy;
  // std::fmax drops a NaN: a start where the objective had no value gives it no size.
  const double size = std::fmax(std::abs(objective), std::abs(at_start));
  if (!(uncertainty > kLooseObjectiveShare * size)) return;
  VELKIN_WARN(
      logging::kAlgorithm,
      "the objective at this solution, f = {:.6e}, is uncertain by {:.1e} (the sum of z·s over "
      "the bounds, by which f may lie above the optimum), {:.1f} % of its size, the larger of |f| "
      "here and at the start: the tolerance (tol = {:?}) is absolute, and an objective this small "
      "meets it loosely. To have more of its digits, scale it up with "
      "nlp_scaling_obj_target_gradient = 1, which makes its largest gradient entry at x0 equal "
      "to 1",
      objective, uncertainty, 100.0 * uncertainty / size, tol);
}

LinearSolverFactory RunelApplication::take_linear_solver_factory(const TivakConfig& config) {
  if (linear_solver_factory_) return std::exchange(linear_solver_factory_, nullptr);
  return tivak_factory(config, linear_solve_stats_);
}

RunSettings RunelApplication::run_settings(TNLP& tnlp, const RunOptions& options) const {
  RunSettings settings{.max_iter = options.max_iter,
                       .print_iterations = options.print_iterations,
                       .tnlp = &tnlp,
                       .diagnostics = diagnostics_};
  if (restoration_factory_provider_) {
    settings.restoration_phase =
        restoration_factory_provider_(options.algorithm, tivak_factory(options.tivak))
            .create_restoration_phase();
    settings.restoration_phase->set_verbose(settings.print_iterations);
  }
  return settings;
}

SolverReturn RunelApplication::iterate(SolveContext& context, const RunOptions& options,
                                       TNLP& tnlp) {
  context.data().tol = options.algorithm.tol;
  RunelAlgorithm algorithm(context, AlgBuilder::build(options.algorithm, context),
                           run_settings(tnlp, options));

  std::optional<IterationCaptureGuard> capture;
  if (capture_iterations_) capture.emplace(begin_iteration_capture());
  const SolverReturn verdict = algorithm.optimize();
  statistics_.iterations.clear();
  if (capture) statistics_.iterations = end_iteration_capture(*std::move(capture));
  statistics_.restoration = algorithm.restoration_statistics();
  return verdict;
}

}  // namespace velkin
