#pragma once

// The standard streams. Every text goes out at once and in one piece, so that it interleaves with
// the caller's own printing and with other threads. A stream that cannot be written is ignored.

#include <string_view>

#include "observability/text_style.hpp"

namespace velkin {

void print_to_stdout(std::string_view text);
void print_to_stderr(std::string_view text);

/// Prints the line and a line break on the standard output, in the style if that takes colour.
void print_styled_line(const TextStyle& style, std::string_view line);

/// Whether the standard output takes colour, by `CLICOLOR_FORCE`, `NO_COLOR`, `CLICOLOR`, `TERM`
/// and `CI`.
[[nodiscard]] bool stdout_takes_colour(bool is_terminal);

/// Whether text log lines are coloured, by `CLICOLOR_FORCE`, `NO_COLOR` and `TERM` alone.
[[nodiscard]] bool log_takes_colour();

}  // namespace velkin
