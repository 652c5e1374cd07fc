/*
 * Declares the functions that fill the option table, one for each section, grouped by the source
 * file that defines them. Each takes the registrar by reference, adds its options to it and
 * returns nothing, so the table is what the functions have in common. Declaring a section here
 * does not put it into the table: its function has to be called as well, and the order of the
 * calls is the order of the sections. The choice tables at the end are inline constexpr, which
 * gives the program one copy of each, however many source files include them.
 */
#pragma once

// The sections of the option table. Their order, in option_table.cpp, is that of the documentation.

#include "common/option_table/registrar.hpp"

namespace velkin::option_sections {

// general_options.cpp
void register_output_options(OptionRegistrar& table);
void register_problem_options(OptionRegistrar& table);
void register_derivative_checker_options(OptionRegistrar& table);

// strategy_options.cpp
void register_adaptive_barrier_options(OptionRegistrar& table);
void register_strategy_options(OptionRegistrar& table);
void register_sqp_options(OptionRegistrar& table);
void register_scaling_method_options(OptionRegistrar& table);

// line_search_options.cpp
void register_backtracking_options(OptionRegistrar& table);
void register_soft_restoration_options(OptionRegistrar& table);
void register_filter_options(OptionRegistrar& table);
void register_corrector_options(OptionRegistrar& table);
void register_penalty_options(OptionRegistrar& table);

// iteration_options.cpp
void register_nlp_scaling_options(OptionRegistrar& table);
void register_iteration_options(OptionRegistrar& table);
void register_limited_memory_options(OptionRegistrar& table);
void register_monotone_barrier_options(OptionRegistrar& table);

// termination_options.cpp
void register_termination_options(OptionRegistrar& table);
void register_problem_treatment_options(OptionRegistrar& table);
void register_iteration_table_options(OptionRegistrar& table);

// step_options.cpp
void register_refinement_options(OptionRegistrar& table);
void register_perturbation_options(OptionRegistrar& table);
void register_barrier_oracle_options(OptionRegistrar& table);
void register_restoration_options(OptionRegistrar& table);
void register_warm_start_options(OptionRegistrar& table);

// cg_penalty_options.cpp
void register_cg_penalty_options(OptionRegistrar& table);

// linear_solver_options.cpp
void register_linear_scaling_options(OptionRegistrar& table);
void register_tivak_options(OptionRegistrar& table);

// outside_ma_solver_options.cpp. No outside solver is ever loaded, so its options change nothing.
void register_ma27_options(OptionRegistrar& table);
void register_ma57_options(OptionRegistrar& table);
void register_ma77_options(OptionRegistrar& table);
void register_ma86_options(OptionRegistrar& table);
void register_ma97_options(OptionRegistrar& table);

// outside_solver_options.cpp
void register_mumps_options(OptionRegistrar& table);
void register_pardiso_options(OptionRegistrar& table);
void register_pardiso_mkl_options(OptionRegistrar& table);
void register_spral_options(OptionRegistrar& table);
void register_wsmp_options(OptionRegistrar& table);
void register_ma28_options(OptionRegistrar& table);

// extension_options.cpp
void register_l1_penalty_options(OptionRegistrar& table);
void register_sensitivity_options(OptionRegistrar& table);
void register_presolve_options(OptionRegistrar& table);

// What several sections have in common.

inline constexpr Choice kAnyText[] = {{"*", "any text"}};

// Both quality_function_norm_type and adaptive_mu_kkt_norm_type draw on this table and have
// 2-norm-squared as their default, so renaming that entry means changing both registrations. For
// the errors 3 and -4 the entries give, in order, 7, 25, 4 and 5.
inline constexpr Choice kErrorNorms[] = {
    {"1-norm", "the sum of magnitudes"},
    {"2-norm-squared", "the sum of squares"},
    {"max-norm", "the largest magnitude"},
    {"2-norm", "the Euclidean length"},
};

// Apart from never, the values come in pairs: a moment for scaling, and the same moment with the
// suffix _reuse. The text of od_hd_reuse says "the same" and so leans on the entry right before
// it, which means that those two must stay next to each other and in this order.
inline constexpr Choice kScalingSwitches[] = {
    {"never", "never"},
    {"at_start", "from the start"},
    {"at_start_reuse", "from the start, reusing the factors"},
    {"on_demand", "on demand"},
    {"on_demand_reuse", "on demand, reusing the factors"},
    {"high_delay", "after many delayed pivots"},
    {"high_delay_reuse", "after many delayed pivots, reusing the factors"},
    {"od_hd", "on demand or after many delayed pivots"},
    {"od_hd_reuse", "the same, reusing the factors"},
};

}  // namespace velkin::option_sections
