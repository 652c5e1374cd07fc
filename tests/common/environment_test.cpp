/*
 * Sets one variable to different values and reads it through each accessor, which must agree on
 * whether it is set and reject text they cannot read completely.
 */
#include "common/environment.hpp"

#include <gtest/gtest.h>

#include "support/scoped_environment.hpp"

namespace velkin {
namespace {

TEST(Environment, TellsUnsetFromEmptyAndReadsValuesStrictly) {
  constexpr const char* kName = "VELKIN_TEST_VARIABLE";
  constexpr auto kNone = std::nullopt;
  const struct {
    // A null pointer leaves the variable unset. The byte 0xff is set but not valid UTF-8, so it
    // exists without having a text.
    const char* value;
    bool has_text;
    std::optional<bool> truth;
    std::optional<double> number;
  } cases[] = {
      {nullptr, false, kNone, kNone}, {"", true, kNone, kNone},   {"\xff", false, kNone, kNone},
      {"on", true, true, kNone},      {"ON", true, kNone, kNone}, {"0", true, false, 0.0},
      {"+2e-3", true, kNone, 2e-3},   {"1 ", true, kNone, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    const test::ScopedEnvironment variable(kName, c.value);
    EXPECT_EQ(env_is_set(kName), c.value != nullptr);
    EXPECT_EQ(env_text(kName).has_value(), c.has_text);
    EXPECT_EQ(env_bool(kName), c.truth);
    // No trimming: "1 " is a text but not a number.
    EXPECT_EQ(env_double(kName), c.number);
  }
}

}  // namespace
}  // namespace velkin
