/*
 * Checks how `AlgorithmOptions::from_options` turns a list of named options into typed settings.
 * Most tests go through `read`, which sets words on a list backed by the option table and converts
 * it. The last one uses a list without a table, so that unusable values get as far as the
 * conversion.
 */
#include "algorithm/algorithm_options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/option_table.hpp"
#include "common/options_list.hpp"
#include "support/log_recorder.hpp"

namespace velkin::test {
namespace {

using Words = std::initializer_list<std::pair<const char*, const char*>>;

// A refused word is reported by its option name and the loop goes on, so one run shows all the
// misspelt entries of a test.
OptionsList registered(Words words) {
  OptionsList options(option_table());
  for (const auto& [name, word] : words) EXPECT_TRUE(options.set_string_value(name, word)) << name;
  return options;
}

AlgorithmOptions read(Words words) { return AlgorithmOptions::from_options(registered(words)); }

TEST(AlgorithmOptions, UnsetOptionsKeepTheirOwnFallbacksOverTheRegisteredDefaults) {
  // The list is empty but still knows the table, so registered defaults are within reach. The
  // values expected here must win over them.
  const AlgorithmOptions o = read({});
  EXPECT_EQ(o.mu_max, -1.0);
  EXPECT_EQ(o.max_wall_time, 1e6);
  EXPECT_FALSE(o.linear_solver_other);
}

TEST(AlgorithmOptions, WordsSelectTheirChoices) {
  // The capital in "Adaptive" also checks that the case of a word does not matter.
  const AlgorithmOptions o = read({{"mu_strategy", "Adaptive"},
                                   {"mu_oracle", "loqo"},
                                   {"adaptive_mu_globalization", "kkt-error"},
                                   {"hessian_approximation", "limited-memory"},
                                   {"line_search_method", "cg-penalty"},
                                   {"alpha_for_y", "max"},
                                   {"linear_solver", "mumps"},
                                   {"linear_system_scaling", "ruiz"},
                                   {"linear_scaling_on_demand", "no"},
                                   {"quality_function_norm_type", "max-norm"},
                                   {"quality_function_centrality", "cubed-reciprocal"},
                                   {"quality_function_balancing_term", "cubic"},
                                   {"warm_start_init_point", "yes"}});
  // "mumps" is not kept as a name here: it only has to set `linear_solver_other`, which is false
  // when the option is unset.
  EXPECT_TRUE(o.mu_strategy_adaptive && o.hessian_limited_memory && o.linear_solver_other);
  EXPECT_TRUE(o.quality_function_balancing_cubic && o.warm_start_init_point);
  EXPECT_FALSE(o.linear_scaling_on_demand);
  EXPECT_EQ(o.mu_oracle, MuOracle::Loqo);
  EXPECT_EQ(o.adaptive_mu_globalization, MuGlobalization::KktError);
  EXPECT_EQ(o.line_search_method, LineSearchMethod::CgPenalty);
  EXPECT_EQ(o.alpha_for_y, AlphaForY::Max);
  EXPECT_EQ(o.linear_system_scaling, LinearSystemScaling::Ruiz);
  EXPECT_EQ(o.quality_function_norm_type, QualityNormType::MaxNorm);
  EXPECT_EQ(o.quality_function_centrality, Centrality::CubedReciprocal);
}

TEST(AlgorithmOptions, MehrotraChangesFallbacksButYieldsToTheUserExceptOnTheStrategy) {
  // Must exist before the first `read` to catch its messages. It stays for the whole test, so the
  // empty check below also ensures that the one message at the end comes from the second `read`.
  const LogRecorder log;
  const AlgorithmOptions alone = read({{"mehrotra_algorithm", "yes"}});
  EXPECT_TRUE(alone.mu_strategy_adaptive && alone.accept_every_trial_step);
  EXPECT_EQ(alone.mu_oracle, MuOracle::Probing);
  EXPECT_EQ(alone.slack_bound_push, 10);
  EXPECT_TRUE(log.events().empty());

  const AlgorithmOptions overridden = read({{"mehrotra_algorithm", "yes"},
                                            {"mu_strategy", "monotone"},
                                            {"mu_oracle", "quality-function"},
                                            {"alpha_for_y", "min-dual-infeas"},
                                            {"accept_every_trial_step", "no"}});
  // The strategy stays adaptive against the user's "monotone", and that conflict is the only one
  // logged. The other three words are obeyed silently.
  EXPECT_TRUE(overridden.mu_strategy_adaptive);
  EXPECT_FALSE(overridden.accept_every_trial_step);
  EXPECT_EQ(overridden.mu_oracle, MuOracle::QualityFunction);
  // "min-dual-infeas" is a word without a choice of its own in this check: it has to end as
  // `Primal`.
  EXPECT_EQ(overridden.alpha_for_y, AlphaForY::Primal);
  EXPECT_THAT(log.messages(), testing::ElementsAre(testing::HasSubstr("requires mu_strategy")));
}

TEST(AlgorithmOptions, ValuesThatCannotBeUsedFallBack) {
  // Without the table the setters accept a word for a number and a count below zero, which the
  // assertions below confirm.
  OptionsList unchecked;
  ASSERT_TRUE(unchecked.set_string_value("tol", "small"));
  ASSERT_TRUE(unchecked.set_string_value("print_info_string", "perhaps"));
  ASSERT_TRUE(unchecked.set_integer_value("adaptive_mu_kkterror_red_iters", -3));
  ASSERT_TRUE(unchecked.set_numeric_value("bound_push", 0.5));
  const AlgorithmOptions o = AlgorithmOptions::from_options(unchecked);
  EXPECT_EQ(o.tol, 1e-8);
  EXPECT_FALSE(o.print_info_string);
  EXPECT_EQ(o.adaptive_mu_kkterror_red_iters, 4);
  // 0.5 is usable and is kept. The slack's own push stays at 0.01, so it does not follow
  // `bound_push`.
  EXPECT_EQ(o.bound_push, 0.5);
  EXPECT_EQ(o.slack_bound_push, 0.01);
}

}  // namespace
}  // namespace velkin::test
