/*
 * Checks the conversion between numbers and text in both directions, and the JSON built on it.
 * Tables fix the exact spelling of each form and the accepted syntax, and random bit patterns show
 * that formatting followed by parsing gives the same double.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "common/json.hpp"
#include "common/number_format.hpp"
#include "common/number_parse.hpp"
#include "common/numeric.hpp"

namespace velkin {
namespace {

TEST(NumberFormat, WritesEachForm) {
  // Compact switches to an exponent for very small or large values, and sci writes the exponent
  // with a sign and at least two digits. With two decimals, 0.9999 rounds up to 10.00e-1 and must
  // be written 1.00e0. NaN loses its sign.
  const struct {
    double x;
    const char *plain, *compact, *exponential, *sci;
  } cases[] = {
      {0.0, "0", "0.0", "0.00e0", "0.00e+00"},
      {-0.0, "-0", "-0.0", "-0.00e0", "-0.00e+00"},
      {100.0, "100", "100.0", "1.00e2", "1.00e+02"},
      {-12.375, "-12.375", "-12.375", "-1.24e1", "-1.24e+01"},
      {0.9999, "0.9999", "0.9999", "1.00e0", "1.00e+00"},
      {1e-4, "0.0001", "0.0001", "1.00e-4", "1.00e-04"},
      {1.5e-8, "0.000000015", "1.5e-8", "1.50e-8", "1.50e-08"},
      {1e30, "1000000000000000000000000000000", "1e30", "1.00e30", "1.00e+30"},
      {-kInfinity, "-inf", "-inf", "-inf", "-inf"},
      {-kNaN, "NaN", "NaN", "NaN", "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_plain(c.x), c.plain);
    EXPECT_EQ(format_compact(c.x), c.compact);
    EXPECT_EQ(format_exponential(2, c.x), c.exponential);
    EXPECT_EQ(format_sci(2, c.x), c.sci);
  }
  EXPECT_EQ(format_sci(2, -2.5e100), "-2.50e+100");
}

TEST(NumberFormat, MessagesUseTheseFormsForDoublesOnly) {
  EXPECT_EQ(format_text("{} {:.3e} {:?} [{:>9.1e}] {:.2f} {:03} {}", 1e-7, 1.5e-3, 2.0, 250.0, kNaN,
                        7, "x"),
            "0.0000001 1.500e-3 2.0 [    2.5e2] NaN 007 x");
}

TEST(NumberFormat, EveryDoubleReadsBackUnchanged) {
  std::mt19937_64 random(1);
  for (int i = 0; i < 5000; ++i) {
    // Every tenth pattern is shifted by 12 bits, which clears sign and exponent and leaves a
    // subnormal number or zero. Random bits would almost never produce one.
    const auto x = std::bit_cast<double>(i % 10 == 0 ? random() >> 12 : random());
    // NaN does not compare equal to itself.
    if (std::isnan(x)) continue;
    // 18 decimals give 19 significant digits, more than the 17 that identify any double.
    for (const auto& text : {format_plain(x), format_compact(x), format_exponential(18, x)}) {
      ASSERT_EQ(std::strtod(text.c_str(), nullptr), x) << text;
      ASSERT_EQ(parse_double(text), x) << text;
    }
  }
}

TEST(NumberParse, ReadsDecimalSyntaxAndNothingElse) {
  // Exponents too long for an integer type still have to end at infinity or zero. Digits and
  // exponent count together: 400 nines with e-5 is about 1e395 and overflows all the same.
  const std::pair<std::string, double> accepted[] = {
      {"+1", 1.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"-1E+3", -1000.0},
      {"+inf", kInfinity},
      {"-InFinity", -kInfinity},
      {"1e999", kInfinity},
      {"-0.001e999", -kInfinity},
      {"1000e-999", 0.0},
      {"1e99999999999999999999", kInfinity},
      {"1e-99999999999999999999", 0.0},
      {std::string(400, '9'), kInfinity},
      {std::string(400, '9') + "e-5", kInfinity},
      {"0." + std::string(400, '0') + "1e5", 0.0},
  };
  for (const auto& [text, value] : accepted) EXPECT_EQ(parse_double(text), value) << text;
  // The fallback of 0 makes a refusal fail the test as well.
  EXPECT_TRUE(std::isnan(parse_double("NaN").value_or(0.0)));
  // std::strtod would accept some of these, such as leading blanks and hexadecimal.
  for (const char* text :
       {"", "+", ".", "e5", "1e", "+-1", "--1", "++1", " 1", "1 ", "1,5", "0x10", "nan(1)"}) {
    EXPECT_EQ(parse_double(text), std::nullopt) << text;
  }
}

TEST(NumberParse, ReadsIntegersThatFit) {
  EXPECT_EQ(parse_integer("+7"), 7);
  EXPECT_EQ(parse_integer("-2147483648"), INT32_MIN);
  EXPECT_EQ(parse_integer<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(parse_integer<std::uint64_t>("-1"), std::nullopt);
  // 2147483648 is one more than the largest 32-bit int and must be refused, not wrapped.
  for (const char* text : {"", "-", "+-1", "2147483648", "1e3", "1.0", " 1"}) {
    EXPECT_EQ(parse_integer(text), std::nullopt) << text;
  }
}

TEST(Json, IsWellFormedWhateverItIsGiven) {
  // JSON has no NaN or infinity, so both become null.
  const std::vector<double> numbers = {1.0, 1e-7, kNaN, kInfinity};
  JsonObject object;
  object.add("x", json_array(numbers, json_number));
  object.add("text", json_string("\"\\\n\x01 σ"));
  // Each of the five invalid bytes is replaced on its own, including both bytes of the truncated
  // sequence at the end.
  object.add("not utf-8", json_string("\xff|\xc0\x80|\xe2\x82"));
  EXPECT_EQ(object.text(), R"({"x":[1,0.0000001,null,null],"text":"\"\\\n\u0001 σ",)"
                           R"("not utf-8":"\ufffd|\ufffd\ufffd|\ufffd\ufffd"})");
}

}  // namespace
}  // namespace velkin
