/*
 * Renders a log event as one line, either as text for people or as a JSON object. Both formats
 * pass field values through the same visitor and leave out fields that were declared but never
 * given a value. The JSON form also walks from the event's span up through its parents and keeps
 * those that the filter admits.
 */
#include "observability/line_format.hpp"

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "common/json.hpp"
#include "observability/text_style.hpp"

namespace velkin::logging {
namespace {

/// In the order of `Level`.
constexpr std::array<Rgb, 5> kLevelColours = {
    {{106, 93, 72}, {154, 140, 112}, {138, 109, 59}, {232, 122, 30}, {204, 34, 0}}};

/// Writes the value of a field. The two formats differ only in the numbers that JSON lacks.
struct ValueWriter {
  bool json;

  std::string operator()(std::monostate) const { return "null"; }
  std::string operator()(double x) const {
    // JSON has no literal for infinity or NaN, so these become null there; text lines keep what
    // `format_compact` makes of them.
    return json && !std::isfinite(x) ? "null" : format_compact(x);
  }
  std::string operator()(std::integral auto value) const { return format_text("{}", value); }
  // Strings are quoted in text lines too; only the message is printed bare.
  std::string operator()(const std::string& text) const { return json_string(text); }
};

bool is_recorded(const Field& field) {
  return !std::holds_alternative<std::monostate>(field.value);
}

std::string text_of(const Field& field, bool colour) {
  const auto* text = std::get_if<std::string>(&field.value);
  // A message that is not a string is written like any other field, as `message=3`.
  if (field.name == kMessageField && text != nullptr) return *text;
  return format_text("{}={}", colour ? italic(field.name) : std::string(field.name),
                     std::visit(ValueWriter{.json = false}, field.value));
}

JsonObject json_of(std::span<const Field> fields) {
  JsonObject object;
  for (const Field& field : fields) {
    if (is_recorded(field))
      object.add(field.name, std::visit(ValueWriter{.json = true}, field.value));
  }
  return object;
}

/// From the root to the innermost span.
std::vector<std::string> json_of_spans(const Span* span, const LevelFilter& filter) {
  std::vector<std::string> spans;
  for (; span != nullptr; span = span->parent()) {
    // A span that is filtered out is skipped, but its parents are still looked at.
    if (!filter.admits(span->level(), span->target())) continue;
    // The walk goes from the inside out, so inserting at the front puts the root first.
    spans.insert(spans.begin(),
                 json_of(span->fields()).add("name", json_string(span->name())).text());
  }
  return spans;
}

/// RFC 3339, in UTC. Not by gmtime_r, which takes a lock that a fork could leave held.
std::string timestamp(std::chrono::system_clock::time_point time) {
  namespace chrono = std::chrono;
  // Rounding down, not towards zero, keeps the time of day from being negative even before the
  // epoch.
  const auto midnight = chrono::floor<chrono::days>(time);
  const chrono::year_month_day date(midnight);
  // Cutting to microseconds matches the six digits below: 45 microseconds past a full second print
  // as `.000045`.
  const chrono::hh_mm_ss clock(chrono::floor<chrono::microseconds>(time - midnight));
  return format_text("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                     clock.subseconds().count());
}

}  // namespace

std::string text_line(const Event& event, bool colour) {
  std::string line = format_text("{:>5}", to_string(event.level));
  // Colour comes after the padding; otherwise the escape sequences would count towards the width
  // of five.
  if (colour) line = styled({kLevelColours[static_cast<std::size_t>(event.level)]}, line);
  line += format_text(" {}:", event.target);
  for (const Field& field : event.fields) {
    if (is_recorded(field)) line += format_text(" {}", text_of(field, colour));
  }
  return line + '\n';
}

std::string json_line(const Event& event, const LevelFilter& filter,
                      std::chrono::system_clock::time_point time) {
  JsonObject line;
  line.add("timestamp", json_string(timestamp(time)));
  line.add("level", json_string(to_string(event.level)));
  line.add("fields", json_of(event.fields).text());
  line.add("target", json_string(event.target));
  // If no span is admitted, both keys are absent. The last entry is the innermost admitted span,
  // which need not be the one that the event was emitted in.
  if (const auto spans = json_of_spans(event.span, filter); !spans.empty()) {
    line.add("span", spans.back());
    line.add("spans", json_array(spans, std::identity{}));
  }
  return line.text() + '\n';
}

}  // namespace velkin::logging
