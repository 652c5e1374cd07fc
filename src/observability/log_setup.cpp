/*
 * Sets up logging for the process from the environment. It installs two layers side by side: one
 * formats the admitted events and prints them on the standard error stream, the other feeds
 * iteration captures. Each has its own filter, so hiding iteration events from the text log does
 * not stop them from being captured.
 */
#include "observability/log_setup.hpp"

#include <atomic>

#include "common/environment.hpp"
#include "common/text.hpp"
#include "observability/console.hpp"
#include "observability/iteration_capture.hpp"
#include "observability/line_format.hpp"

namespace velkin {
namespace {

using logging::Event;
using logging::Level;
using logging::LevelFilter;

std::atomic<bool> json_format = false;

enum class LineFormat { Text, Json };

/// Writes the events that its filter admits to the standard error stream.
class FormatterLayer final : public logging::Layer {
 public:
  FormatterLayer(LineFormat format, LevelFilter filter)
      : format_(format), filter_(std::move(filter)) {}

  [[nodiscard]] bool enabled(Level level, std::string_view target) const override {
    return filter_.admits(level, target);
  }

  void on_event(const Event& event) const override {
    // Colour is decided anew for each text line, because the answer depends on the thread that
    // emits it.
    print_to_stderr(format_ == LineFormat::Json
                        ? json_line(event, filter_, std::chrono::system_clock::now())
                        : text_line(event, log_takes_colour(stderr_is_terminal())));
  }

 private:
  LineFormat format_;
  LevelFilter filter_;
};

LineFormat format_from_environment() {
  if (equals_ignoring_case(env_text("VELKIN_LOG_FORMAT").value_or(""), "json"))
    return LineFormat::Json;
  return LineFormat::Text;
}

LevelFilter filter_from_environment() {
  // One malformed directive discards the whole specification, and the level falls back to info, as
  // it does when the variable is unset.
  return LevelFilter::parse(env_text("VELKIN_LOG").value_or("")).value_or(LevelFilter(Level::Info));
}

}  // namespace

void init_logging() {
  const LineFormat format = format_from_environment();
  json_format = format == LineFormat::Json;

  // The hiding directive is added after parsing, so in text format it wins even over an explicit
  // `velkin::iteration=trace`.
  LevelFilter filter = filter_from_environment();
  // A reader of text has the iteration table for these.
  if (format != LineFormat::Json) filter.set(logging::kIteration, std::nullopt);

  logging::install_dispatcher({std::make_shared<FormatterLayer>(format, std::move(filter)),
                               std::make_shared<IterationCaptureLayer>()});
}

bool json_log_format_active() { return json_format; }

}  // namespace velkin
