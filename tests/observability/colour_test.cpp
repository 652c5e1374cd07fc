/*
 * Sets environment variables to chosen values and compares the escape codes and yes-or-no
 * decisions of the console code with tables of expected results. The first table goes through row
 * styles down to the bytes printed around a word; the second crosses the variables that force or
 * forbid colour with three destinations: a terminal, a log and a pipe. The variables are
 * process-wide, so each row sets its own through scoped guards.
 */
#include <gtest/gtest.h>

#include "common/numeric.hpp"
#include "observability/console.hpp"
#include "observability/row_colours.hpp"
#include "support/scoped_environment.hpp"

namespace velkin {
namespace {

using test::ScopedEnvironment;

TEST(RowColours, FollowTheStepSizeAndTheMarker) {
  const struct {
    // Only the lower-case spellings here bring 24-bit codes; "TRUECOLOR" still gets a palette
    // index.
    const char* colorterm;
    char marker;
    // The 24-bit 'h' rows scale (204, 34, 0) by 1 - step_size: 0.75 leaves (51, 8.5, 0), rounded
    // to (51, 9, 0). A step of -0.5 is held at full brightness, while negative infinity gives
    // black.
    double step_size;
    std::string codes;
  } cases[] = {
      {nullptr, 'f', 0.0, "\x1b[38;5;160m"},
      {"TRUECOLOR", 'f', 1.0, "\x1b[38;5;16m"},
      {nullptr, 'R', 1.0, "\x1b[38;5;224m\x1b[48;5;52m"},
      {nullptr, 's', 0.0, "\x1b[38;5;221m\x1b[48;5;95m"},
      {nullptr, 'S', 0.0, "\x1b[38;5;221m\x1b[48;5;130m"},
      {"24bit", 'h', 0.75, "\x1b[38;2;51;9;0m"},
      {"24bit", 'h', -0.5, "\x1b[38;2;204;34;0m"},
      {"24bit", 'h', -kInfinity, "\x1b[38;2;0;0;0m"},
      {"truecolor", 'R', kNaN, "\x1b[38;2;245;230;200m\x1b[48;2;110;38;14m"},
  };
  for (const auto& [colorterm, marker, step_size, codes] : cases) {
    const ScopedEnvironment variable("COLORTERM", colorterm);
    EXPECT_EQ(styled(iteration_row_style(marker, step_size), "row"), codes + "row\x1b[0m");
  }
  // The colour cube has levels 0, 95, 135 and so on. Red 115 lies midway between 95 and 135 and
  // goes down to level 1; green 116 is nearer 135 and goes to level 2, which makes index 64.
  EXPECT_EQ(rgb_to_ansi256({115, 116, 0}, false), Colour(PaletteIndex{16 + 36 * 1 + 6 * 2}));
}

TEST(Console, DecidesOnColourByTheEnvironment) {
  constexpr const char* kUnset = nullptr;
  const struct {
    const char *force, *no_color, *clicolor, *term, *ci;
    // A terminal and a log can differ under the same variables: CLICOLOR=0 silences only the
    // terminal, and CLICOLOR=1 outweighs a dumb TERM only there.
    bool on_terminal, on_pipe, in_log;
  } cases[] = {
      {"0", "1", "0", "dumb", kUnset, true, true, true},
      {"", "1", "1", "xterm", kUnset, false, false, false},
      {kUnset, "", kUnset, "", kUnset, true, false, true},
      {kUnset, kUnset, "0", "xterm", kUnset, false, false, true},
      {kUnset, kUnset, kUnset, "dumb", kUnset, false, false, false},
      {kUnset, kUnset, "1", "dumb", kUnset, true, false, false},
      {kUnset, kUnset, kUnset, kUnset, "", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const ScopedEnvironment variables[] = {{"CLICOLOR_FORCE", c.force},
                                           {"NO_COLOR", c.no_color},
                                           {"CLICOLOR", c.clicolor},
                                           {"TERM", c.term},
                                           {"CI", c.ci}};
    EXPECT_EQ(stdout_takes_colour(/*is_terminal=*/true), c.on_terminal);
    EXPECT_EQ(log_takes_colour(/*is_terminal=*/true), c.in_log);
    // Only the force colours a pipe.
    EXPECT_EQ(log_takes_colour(/*is_terminal=*/false), c.force != kUnset && *c.force != '\0');

    // Capturing redirects standard output to a file, so the print sees no terminal, and on_pipe
    // holds only in the row with a non-empty force.
    testing::internal::CaptureStdout();
    print_styled_line({PaletteIndex{16}}, "row");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              c.on_pipe ? "\x1b[38;5;16mrow\x1b[0m\n" : "row\n");
  }
}

}  // namespace
}  // namespace velkin
