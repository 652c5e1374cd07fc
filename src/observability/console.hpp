#pragma once

// The standard streams. Every text goes out at once and in one piece, so that it interleaves with
// the caller's own printing and with other threads. A stream that cannot be written is ignored.

#include <functional>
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
[[nodiscard]] bool log_takes_colour(bool is_terminal);

/// Whether the standard error stream of the calling thread is a terminal.
[[nodiscard]] bool stderr_is_terminal();

/// Streams that take the place of the process's standard output and error on one thread, as an
/// interpreter's own streams do when they have been redirected. Each takes one whole text; an
/// empty one leaves its stream to the process's descriptor. They are no terminal.
struct ConsoleStreams {
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
};

/// Sends what the calling thread prints to `streams`, for its own lifetime.
class ConsoleRedirection {
 public:
  explicit ConsoleRedirection(ConsoleStreams streams);
  ConsoleRedirection(const ConsoleRedirection&) = delete;
  ConsoleRedirection& operator=(const ConsoleRedirection&) = delete;
  ~ConsoleRedirection();

 private:
  ConsoleStreams streams_;
  const ConsoleStreams* previous_;
};

}  // namespace velkin
