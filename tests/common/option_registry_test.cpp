/*
 * Tests the option registry on small tables of its own, then the complete table of the program.
 * The small ones cover name clashes and the printed documentation, whose layout is compared
 * literally. The complete one is walked in registration order to check numbering, defaults and
 * descriptions, and a separate process checks that it stays usable until the very end.
 */
#include <gmock/gmock.h>

#include <array>
#include <cstdlib>
#include <set>

#include "common/option_table.hpp"
#include "common/option_table/registrar.hpp"

namespace velkin {
namespace {

using namespace option_sections;
using testing::HasSubstr;
using testing::StartsWith;

TEST(OptionRegistry, RefusesANameTwiceAndRegistersNothingAfterThat) {
  RegisteredOptions registry;
  OptionRegistrar table(registry);
  table.add_integer_option("tol", 1, kUnbounded, "", "");
  // Names are compared without regard to case, so this clashes with "tol". The registrar remembers
  // the failure and ignores what follows.
  table.add_integer_option("TOL", 2, kUnbounded, "", "");
  table.add_integer_option("later", 3, kUnbounded, "", "");

  ASSERT_TRUE(table.failure());
  EXPECT_EQ(table.failure()->kind, ExceptionKind::OptionAlreadyRegistered);
  EXPECT_EQ(table.failure()->message, "Option TOL already registered.");
  // The lookup ignores the prefix before the last dot as well as case. The first registration
  // keeps its default.
  EXPECT_EQ(registry.find_option("a.b.Tol")->default_value, OptionDefault(1));
  EXPECT_EQ(registry.find_option("later"), nullptr);
  // The registry already holds "tol", so the full registration meets a clash and throws.
  EXPECT_THAT(
      [&] { register_all_options(registry); },
      testing::ThrowsMessage<InternalError>(StartsWith("Core options registration failed: ")));
}

TEST(OptionDocumentation, ShowsEachKindUnderItsCategory) {
  constexpr Choice kChoices[] = {{"a", "the first"}, {"b", ""}};
  RegisteredOptions registry;
  OptionRegistrar table(registry);
  table.add_number_option("Eps", 1e-8, above(0), "Small.", "");
  table.add_integer_option("level", 5, at_least(0).at_most(12), "", "One.\n\nTwo\twords.\n \n");
  // Has no description at all and is therefore missing from the expected output.
  table.add_number_option("undescribed", 0, kUnbounded, "", "");
  // Affects the options added from here on; those above stay uncategorized.
  table.set_registering_category("Words");
  table.add_string_option("pick", "a", kChoices, "Either.", "");

  EXPECT_EQ(registry.print_options_documentation(PrintOptionsMode::Text, false),
            "### Uncategorized ###\n\n"
            "Eps: Small.\n   type:    Number\n   default: 0.00000001\n   range:   (0, inf)\n\n"
            "level: \n   type:    Integer\n   default: 5\n   range:   [0, 12]\n\n"
            "   One.\n   \n   Two words.\n   \n\n"
            "\n### Words ###\n\n"
            "pick: Either.\n   type:    String\n   default: \"a\"\n   values:\n"
            "     - a: the first\n     - b\n\n");
}

TEST(OptionDocumentation, WrapsAt76BytesAndHidesAdvancedOptions) {
  // The word of 74 bytes plus " a" fills a line to exactly 76, so "b" moves to the next. With
  // "www" the word has 77 bytes, and it stays whole on a line of its own.
  const std::string word(74, 'w');
  RegisteredOptions registry;
  ASSERT_TRUE(registry.add_option({"deep", 0, {}, {}, "", word + " a b " + word + "www c", true}));

  EXPECT_EQ(registry.print_options_documentation(PrintOptionsMode::Text, false), "");
  EXPECT_THAT(registry.print_options_documentation(PrintOptionsMode::Text, true),
              HasSubstr("\n   " + word + " a\n   b\n   " + word + "www\n   c\n"));
  EXPECT_THAT(registry.print_options_documentation(parse_print_options_mode(" LaTeX\n"), false),
              StartsWith("% velkin: latex output"));
  EXPECT_THAT(registry.print_options_documentation(parse_print_options_mode("doxygen"), false),
              StartsWith("<!-- velkin: doxygen output"));
}

// Checks the default by its stored type: numbers against the range, strings against the permitted
// values.
bool admits_its_default(const RegisteredOption& option) {
  const OptionDefault& value = option.default_value;
  if (const auto* number = std::get_if<double>(&value)) return option.range.contains(*number);
  if (const auto* integer = std::get_if<int>(&value)) return option.range.contains(*integer);
  return option.is_valid_string(std::get<std::string>(value));
}

TEST(OptionTable, IsCompleteAndConsistent) {
  std::array<int, 3> count_of_kind{};
  int next_number = 0;
  int with_effect = 0;
  std::set<std::string> long_descriptions;
  for (const auto& option : option_table()->options_in_registration_order()) {
    SCOPED_TRACE(option.name);
    EXPECT_EQ(option.counter, next_number++);
    EXPECT_TRUE(admits_its_default(option));
    // insert() reports false for a text already seen, so two options cannot share a long
    // description.
    EXPECT_TRUE(long_descriptions.insert(option.long_description).second) << "not its own text";
    ++count_of_kind.at(static_cast<std::size_t>(option.kind()));
    if (!option.long_description.ends_with("Accepted, but has no effect.")) ++with_effect;
  }
  // In the order of the kinds' numeric values, 399 options in all. These counts and the one below
  // must be updated together with the table.
  EXPECT_THAT(count_of_kind, testing::ElementsAre(188, 74, 137));
  EXPECT_EQ(with_effect, 102);
}

TEST(OptionTableDeathTest, OutlivesTheDestructorsOfTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // A fresh process, which has no table yet.
  const auto use_the_table_last = [] {
    // Registered before the table is first used. Exit handlers and static destructors run in
    // reverse order, so a table destroyed at exit would already be gone here. _Exit then replaces
    // the exit code with the result.
    std::atexit([] { std::_Exit(option_table()->find_option("tol")->name == "tol" ? 0 : 1); });
    std::ignore = option_table();
    // Code 2 survives only if the handler does not run, so it cannot be mistaken for success.
    std::exit(2);
  };
  EXPECT_EXIT(use_the_table_last(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velkin
