/*
 * Checks how the solver's configuration is read from environment variables, how options override
 * it, and how it ends up in the settings of the solver. The variables are set through scoped
 * objects, which must be alive while the configuration is read. The first two tests compare whole
 * configurations, so a field that strays from its default fails them too.
 */
#include "tivak-adapter/tivak_config.hpp"

#include <gtest/gtest.h>

#include "common/option_table.hpp"
#include "common/options_list.hpp"
#include "support/scoped_environment.hpp"
#include "tivak-adapter/tivak_solver_interface.hpp"

namespace velkin::test {
namespace {

using enum tivak::OrderingMethod;

// A value that cannot be read leaves the default, written `{}`. An ordering name may have capitals
// and blanks around it, but the number with a trailing blank is refused, and `metis-nd` with its
// hyphen is not recognised.
TEST(TivakConfig, ReadsExactWordsAndNumbersFromTheEnvironment) {
  const struct {
    const char* name;
    const char* value;
    TivakConfig expected;
  } cases[] = {
      {"VELKIN_TIVAK_CASCADE_BREAK", "no", {.cascade_break = false}},
      {"VELKIN_TIVAK_CASCADE_BREAK", "TRUE", {}},
      {"VELKIN_TIVAK_REFINE", "off", {.refine = false}},
      {"VELKIN_TIVAK_REFINE", "maybe", {}},
      {"VELKIN_TIVAK_SINGULAR_PIVOT_FLOOR", "-1", {.singular_pivot_floor = -1}},
      {"VELKIN_TIVAK_SINGULAR_PIVOT_FLOOR", "1e-12 ", {}},
      {"TIVAK_PIVTOL", "0.25", {.pivtol = 0.25}},
      {"VELKIN_TIVAK_ORDERING", " Scotch_ND ", {.ordering = ScotchND}},
      {"VELKIN_TIVAK_ORDERING", "race", {.ordering = AutoRace}},
      {"VELKIN_TIVAK_ORDERING", "metis-nd", {}},
  };
  for (const auto& [name, value, expected] : cases) {
    const ScopedEnvironment variable(name, value);
    EXPECT_TRUE(tivak_config_from_env() == expected) << name << '=' << value;
  }
}

TEST(TivakConfig, OnlyOptionsThatWereSetOverrideTheEnvironment) {
  const ScopedEnvironment ordering("VELKIN_TIVAK_ORDERING", "amd");
  OptionsList options(option_table());
  // No option is set yet, so `amd` comes through from the environment.
  EXPECT_TRUE(tivak_config_from_options(options) == TivakConfig{.ordering = Amd});

  ASSERT_TRUE(options.set_string_value("tivak_ordering", "kahip"));
  ASSERT_TRUE(options.set_string_value("tivak_cascade_break", "no"));
  ASSERT_TRUE(options.set_string_value("tivak_refine", "no"));
  // An explicit 0 must count as set and reach the result.
  ASSERT_TRUE(options.set_numeric_value("tivak_singular_pivot_floor", 0));
  ASSERT_TRUE(options.set_numeric_value("tivak_pivtol", 0.5));
  EXPECT_TRUE(tivak_config_from_options(options) == (TivakConfig{0, 0.5, KahipND, false, false}));
}

TEST(TivakConfig, ReachesTheSolver) {
  // Unlike `off` below, `no` leaves the solver parallel. `5e6` is not accepted as a count, so the
  // minimum stays unset.
  const ScopedEnvironment on("TIVAK_PARALLEL", "no");
  const ScopedEnvironment malformed("VELKIN_TIVAK_MIN_PAR_FLOPS", "5e6");
  const tivak::SolverSettings plain = TivakSolverInterface().settings();
  EXPECT_TRUE(plain.parallel && plain.cascade_break && !plain.min_parallel_work);

  // These replace the two values above; `plain` is a copy and keeps the earlier settings.
  const ScopedEnvironment off("TIVAK_PARALLEL", "off");
  const ScopedEnvironment work("VELKIN_TIVAK_MIN_PAR_FLOPS", "+5000");
  const tivak::SolverSettings changed =
      TivakSolverInterface({.pivtol = 0.1, .ordering = Amf, .cascade_break = false}).settings();
  EXPECT_FALSE(changed.parallel || changed.cascade_break || changed.cascade_break_threshold);
  EXPECT_EQ(changed.min_parallel_work, 5000U);
  EXPECT_EQ(changed.dense.pivtol, 0.1);
  EXPECT_EQ(changed.ordering, Amf);
}

}  // namespace
}  // namespace velkin::test
