/*
 * Fills a registry by running a fixed list of section functions, each of which adds the options of
 * one area. register_all_options does this for any registry, while option_table does it once and
 * shares the result with the whole process. A section reports nothing itself: the registrar keeps
 * a failure, and register_sections turns it into an error that names the group.
 */
#include "common/option_table.hpp"

#include "common/option_table/sections.hpp"

namespace velkin {
namespace {

using namespace option_sections;

using Section = void (*)(OptionRegistrar&);

constexpr Section kCoreSections[] = {
    register_output_options,
    register_problem_options,
    register_derivative_checker_options,
    register_adaptive_barrier_options,
    register_strategy_options,
    register_sqp_options,
    register_scaling_method_options,
    register_backtracking_options,
    register_soft_restoration_options,
    register_filter_options,
    register_corrector_options,
    register_penalty_options,
    register_nlp_scaling_options,
    register_iteration_options,
    register_limited_memory_options,
    register_monotone_barrier_options,
    register_termination_options,
    register_problem_treatment_options,
    register_iteration_table_options,
    register_refinement_options,
    register_perturbation_options,
    register_barrier_oracle_options,
    register_restoration_options,
    register_warm_start_options,
    register_cg_penalty_options,
    register_linear_scaling_options,
    register_ma27_options,
    register_ma57_options,
    register_tivak_options,
    register_ma77_options,
    register_ma86_options,
    register_ma97_options,
    register_mumps_options,
    register_pardiso_options,
    register_pardiso_mkl_options,
    register_spral_options,
    register_wsmp_options,
    register_ma28_options,
    register_l1_penalty_options,
    register_sensitivity_options,
};
constexpr Section kPresolveSections[] = {register_presolve_options};

void register_sections(RegisteredOptions& registry, std::string_view group,
                       std::span<const Section> sections) {
  OptionRegistrar table(registry);
  // All sections run before the failure is looked at, so a section must cope with a registrar that
  // has already failed.
  for (const Section section : sections) section(table);
  if (const auto& failure = table.failure()) {
    fail("{} options registration failed: {}", group, to_string(*failure));
  }
}

}  // namespace

void register_all_options(RegisteredOptions& registry) {
  register_sections(registry, "Core", kCoreSections);
  register_sections(registry, "Presolve", kPresolveSections);
  // The category stays in force between calls. Without this line, an option added later would be
  // listed under "NLP Presolve".
  registry.set_registering_category("");
}

std::shared_ptr<const RegisteredOptions> option_table() {
  // Never freed: other threads may still start solves while the process exits.
  static const RegisteredOptions* const table = [] {
    // Owned until the registration is complete, so an exception on the way does not leak the
    // registry.
    auto registry = std::make_unique<RegisteredOptions>();
    register_all_options(*registry);
    return registry.release();
  }();
  // Aliases an empty owner: the result points to the table but has no reference count, so dropping
  // the last copy deletes nothing.
  return {std::shared_ptr<void>(), table};
}

}  // namespace velkin
