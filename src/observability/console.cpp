/*
 * Sends text to the standard streams or, while a redirection is in force on the calling thread, to
 * the functions it supplies. Each stream falls back on its own descriptor if its function is
 * empty, and a replaced stream does not count as a terminal. Colour depends on that answer and on
 * environment variables.
 */
#include "observability/console.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/environment.hpp"

namespace velkin {
namespace {

// Points into a living ConsoleRedirection of this thread; other threads have their own pointer.
thread_local const ConsoleStreams* redirected = nullptr;

void write_all(int descriptor, std::string_view text) {
  // A write may take only part of the text, so the rest is offered again. An interrupted call is
  // repeated; any other error drops the remainder.
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0 || errno != EINTR) {
      return;
    }
  }
}

using Stream = std::function<void(std::string_view)> ConsoleStreams::*;

void print(Stream stream, int descriptor, std::string_view text) {
  if (redirected != nullptr && redirected->*stream) {
    (redirected->*stream)(text);
  } else {
    write_all(descriptor, text);
  }
}

bool is_terminal(Stream stream, int descriptor) {
  return !(redirected != nullptr && redirected->*stream) && ::isatty(descriptor) != 0;
}

/// The user's explicit wish, if there is one.
std::optional<bool> colour_override() {
  // Tested first, so it wins when both variables are set.
  if (env_is_non_empty("CLICOLOR_FORCE")) return true;
  if (env_is_non_empty("NO_COLOR")) return false;
  return std::nullopt;
}

bool term_has_colour() { return env_is_set("TERM") && !env_is_one_of("TERM", {"dumb"}); }

}  // namespace

void print_to_stdout(std::string_view text) { print(&ConsoleStreams::out, STDOUT_FILENO, text); }

void print_to_stderr(std::string_view text) { print(&ConsoleStreams::err, STDERR_FILENO, text); }

void print_styled_line(const TextStyle& style, std::string_view line) {
  const bool colour = stdout_takes_colour(is_terminal(&ConsoleStreams::out, STDOUT_FILENO));
  print_to_stdout((colour ? styled(style, line) : std::string(line)) + '\n');
}

bool stdout_takes_colour(bool is_terminal) {
  if (const auto wish = colour_override()) return *wish;
  if (!is_terminal || env_is_one_of("CLICOLOR", {"0"})) return false;
  // A terminal with TERM=dumb still gets colour here if CLICOLOR or CI is set, unlike in the rule
  // for the log.
  return term_has_colour() || env_is_set("CLICOLOR") || env_is_set("CI");
}

bool log_takes_colour(bool is_terminal) {
  return colour_override().value_or(is_terminal && term_has_colour());
}

bool stderr_is_terminal() { return is_terminal(&ConsoleStreams::err, STDERR_FILENO); }

// Remembers the redirection it replaces, so they can nest. They must end in reverse order, on the
// thread that created them, or the restored pointer would be the wrong one.
ConsoleRedirection::ConsoleRedirection(ConsoleStreams streams)
    : streams_(std::move(streams)), previous_(std::exchange(redirected, &streams_)) {}

ConsoleRedirection::~ConsoleRedirection() { redirected = previous_; }

}  // namespace velkin
