/*
 * Exercises OptionsList through its setters, getters and printed listing, in most detail over the
 * registry from option_table(). Setters and getters return a result that holds either a value or
 * an error; message_of turns such a result into text to compare, and pair_of unpacks a successful
 * lookup into its value and its found flag. Every test builds its own list, so no setting passes
 * from one test to another.
 */
#include "common/options_list.hpp"

#include <gmock/gmock.h>

#include "common/numeric.hpp"
#include "common/option_table.hpp"

namespace velkin {
namespace {

// The result is tested before error() is read, so a call that unexpectedly succeeds shows up as
// the text "no failure" in a mismatch.
template <class Result>
std::string message_of(const Result& result) {
  return result ? "no failure" : result.error().message;
}

// The result is dereferenced unchecked, so pass only lookups that must succeed.
template <class T>
std::pair<T, bool> pair_of(const OptionsList::GetResult<T>& result) {
  return {result->value, result->found};
}

TEST(OptionsList, ReadsWhatWasSetAndOtherwiseTheDefault) {
  OptionsList options(option_table());
  // The star unwraps the result, so the expectation is on the bool inside it: true for a stored
  // value. Names are set in one case and read in another below.
  EXPECT_TRUE(*options.set_numeric_value("TOL", 0.1 + 0.2));
  EXPECT_TRUE(*options.set_string_value("presolve", "Yes"));
  EXPECT_TRUE(*options.set_integer_value("resto.max_iter", 7));

  // The sum is not exactly 0.3, so an exact comparison shows that the double comes back unrounded.
  EXPECT_EQ(pair_of(options.get_numeric_value("tol")), std::pair(0.1 + 0.2, true));
  EXPECT_EQ(pair_of(options.get_bool_value("Presolve")), std::pair(true, true));
  EXPECT_EQ(pair_of(options.get_bool_value("tivak_fma")), std::pair(false, false));
  EXPECT_EQ(pair_of(options.get_integer_value("max_iter")), std::pair(3000, false));
  // The prefix is put before the name, so this finds resto.max_iter; the plain name, just above,
  // still gives its default of 3000.
  EXPECT_EQ(pair_of(options.get_integer_value("max_iter", "Resto.")), std::pair(7, true));
  // Nothing was set under resto.tol, so the prefixed lookup falls back to the plain tol, which
  // counts as found.
  EXPECT_TRUE(options.get_numeric_value("tol", "resto.")->found);
  // Reading an unknown name is no error here: it gives zero and not found, whereas setting one is
  // refused.
  EXPECT_EQ(pair_of(options.get_numeric_value("unheard_of")), std::pair(0.0, false));
}

TEST(OptionsList, SaysWhyItRefusesAndStaysUnchanged) {
  OptionsList options(option_table());
  // The calls run in order on one list as the array is filled, and only their messages are kept.
  // They cover an unknown name, a wrong type, a string that is not among the choices (the blank in
  // "Yes " is not trimmed) and a number out of range.
  const std::pair<std::string, const char*> cases[] = {
      {message_of(options.set_integer_value("Nope", 1)), R"(Unknown option "Nope".)"},
      {message_of(options.set_integer_value("max_iter.", 1)), R"(Unknown option "max_iter.".)"},
      {message_of(options.set_string_value("tol", "1")), R"(Option "tol" is not a string option.)"},
      {message_of(options.set_integer_value("tol", 1)),
       R"(Option "tol" is not an integer option.)"},
      {message_of(options.set_numeric_value("sb", 1)), R"(Option "sb" is not a numeric option.)"},
      {message_of(options.set_string_value("sb", "Yes ")),
       R"(Invalid value "Yes " for string option "sb".)"},
      {message_of(options.set_integer_value("print_level", 13)),
       R"(Integer value 13 for option "print_level" out of range.)"},
      {message_of(options.set_numeric_value("tol", -1e-8)),
       R"(Numeric value -0.00000001 for option "tol" out of range.)"},
      {message_of(options.get_integer_value("tol")), R"(Option "tol" is not an integer option.)"},
      {message_of(options.get_bool_value("tol")), R"(Option "tol" is not a string option.)"},
      {message_of(options.get_bool_value("nope")), R"(Option "nope" has non-boolean value "".)"},
  };
  for (const auto& [message, expected] : cases) EXPECT_EQ(message, expected);
  // An empty listing shows that none of the refused setters left a value behind.
  EXPECT_EQ(options.print_user_options(), "");
  // The source line is matched by a pattern, because any edit to that source may move it.
  EXPECT_THAT(to_string(options.set_integer_value("nope", 1).error()),
              testing::MatchesRegex(
                  "Exception of type: OPTION_INVALID in file \"src/common/options_list.cpp\" at "
                  "line [0-9]+:\n Exception message: Unknown option \"nope\"."));
}

TEST(OptionsList, HonoursStrictAndInclusiveBounds) {
  // The lower bound of tivak_pivtol is strict: 0 fails, but 5e-324, the smallest positive double,
  // passes. Its upper bound of 0.5 is inclusive. NaN is refused for tol yet admitted for
  // obj_scaling_factor.
  const struct {
    const char* name;
    double value;
    bool admitted;
  } cases[] = {
      {"tivak_pivtol", 0.0, false},
      {"tivak_pivtol", 5e-324, true},
      {"tivak_pivtol", 0.5, true},
      {"tivak_pivtol", 0.51, false},
      {"quality_function_section_qf_tol", 0.0, true},
      {"quality_function_section_qf_tol", 1.0, false},
      {"tol", kNaN, false},
      {"tol", kInfinity, true},
      {"obj_scaling_factor", kNaN, true},
  };
  OptionsList options(option_table());
  for (const auto& [name, value, admitted] : cases) {
    EXPECT_EQ(options.set_numeric_value(name, value).has_value(), admitted) << name << ' ' << value;
  }
  EXPECT_TRUE(options.set_string_value("output_file", "").has_value());
}

TEST(OptionsList, ParsesStoredTextsWithoutARegistry) {
  // Without a registry any name is accepted as a string, and the text is parsed only when a typed
  // getter asks for it.
  OptionsList options;
  // Blanks around a number are skipped, including the Unicode no-break space here and the em space
  // in the next text. A leading plus and a D exponent are accepted too.
  ASSERT_TRUE(options.set_string_value("count", "\u00a0\t+7 "));
  ASSERT_TRUE(options.set_string_value("size", " 1D-3\u2003"));
  // An exponent letter without digits is no number, so both numeric getters must fail rather than
  // stop at the 1.
  ASSERT_TRUE(options.set_string_value("word", " 1d "));
  EXPECT_EQ(options.get_integer_value("count")->value, 7);
  EXPECT_EQ(options.get_numeric_value("size")->value, 1e-3);
  EXPECT_EQ(message_of(options.get_integer_value("word")),
            R"(Option "word": cannot parse value " 1d " as Integer.)");
  EXPECT_EQ(message_of(options.get_numeric_value("word")),
            R"(Option "word": cannot parse value " 1d " as Number.)");
}

TEST(OptionsList, ListsSettingsAsUsedOnceReadUntilTheyAreReplaced) {
  OptionsList options(option_table());
  ASSERT_TRUE(options.set_numeric_value("Tol", 1e-8));
  // Forbidding clobbering locks the value: the later attempt to set 6 yields false, not an error,
  // and 5 stays.
  ASSERT_TRUE(options.set_integer_value("max_iter", 5, /*allow_clobber=*/false));
  ASSERT_TRUE(options.set_string_value("linear_solver", "tivak"));
  ASSERT_TRUE(options.set_string_value("sb", "yes", true, /*dont_print=*/true));
  // Reading marks both options as used. The mark on linear_solver is lost when its value is
  // replaced below.
  ASSERT_TRUE(options.get_numeric_value("tol") && options.get_string_value("linear_solver"));

  EXPECT_FALSE(*options.set_integer_value("max_iter", 6));
  EXPECT_TRUE(*options.set_string_value("linear_solver", "CUSTOM"));
  // The listing is sorted by name, shows names and string values in lower case, and omits sb
  // because of dont_print. The double nearest to 1e-8 lies slightly above it, hence the trailing
  // digits of tol.
  EXPECT_EQ(options.print_user_options(),
            "linear_solver custom (notused)\n"
            "max_iter 5 (notused)\n"
            "tol 1.000000000000000021e-8 (used)\n");
}

}  // namespace
}  // namespace velkin
