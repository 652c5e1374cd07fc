/*
 * Decides by target and level whether something is logged. Parsing turns a comma list into
 * directives, which are kept with the longest prefix first, so that a lookup can stop at the first
 * prefix that fits. A directive without a level hides its targets.
 */
#include "observability/level_filter.hpp"

#include <algorithm>
#include <array>

#include "common/text.hpp"

namespace velkin::logging {
namespace {

constexpr std::array<std::string_view, 5> kLevelNames = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};

std::optional<Level> parse_level(std::string_view word) {
  for (std::size_t i = 0; i < kLevelNames.size(); ++i) {
    // The index becomes the level, so the names must stay in the order of `Level`.
    if (equals_ignoring_case(word, kLevelNames[i])) return static_cast<Level>(i);
  }
  return std::nullopt;
}

bool is_level_or_off(std::string_view word) {
  return parse_level(word) || equals_ignoring_case(word, "off");
}

bool is_target(std::string_view word) {
  constexpr std::string_view kAllowed = "abcdefghijklmnopqrstuvwxyz0123456789_-:.";
  return !word.empty() && to_lower(word).find_first_not_of(kAllowed) == std::string::npos;
}

}  // namespace

std::string_view to_string(Level level) { return kLevelNames[static_cast<std::size_t>(level)]; }

std::optional<LevelFilter> LevelFilter::parse(std::string_view specification) {
  LevelFilter filter;
  for (const std::string_view piece : split(specification, ',')) {
    const std::string_view directive = trim(piece);
    if (!directive.empty() && !filter.add_directive(directive)) return std::nullopt;
  }
  if (filter.directives_.empty()) return std::nullopt;
  return filter;
}

bool LevelFilter::add_directive(std::string_view text) {
  // Levels are tried before targets: a bare "debug" sets the default under the empty prefix, which
  // fits every target.
  if (is_level_or_off(text)) {
    set("", parse_level(text));
    return true;
  }
  const std::size_t equals = text.find('=');
  // Without an equals sign this is the whole text. In "a=b=c" the level would be "b=c", which is
  // rejected.
  const std::string_view target = text.substr(0, equals);
  const std::string_view level =
      equals == std::string_view::npos ? "trace" : text.substr(equals + 1);
  if (!is_target(target) || !is_level_or_off(level)) return false;
  set(target, parse_level(level));
  return true;
}

void LevelFilter::set(std::string_view prefix, std::optional<Level> least) {
  // In front of the others of its length, it shadows an earlier directive for the same prefix.
  const auto place =
      std::find_if(directives_.begin(), directives_.end(),
                   [&](const Directive& other) { return other.prefix.size() <= prefix.size(); });
  directives_.insert(place, {std::string(prefix), least});
}

bool LevelFilter::admits(Level level, std::string_view target) const {
  for (const auto& [prefix, least] : directives_) {
    // The first fit is final, even if it hides the event. With "warn,velkin::mu=debug", a debug
    // event on `velkin::mu` passes, while one on `velkin::sqp` falls through to the empty prefix
    // and fails against warn.
    if (target.starts_with(prefix)) return least && level >= *least;
  }
  return false;
}

}  // namespace velkin::logging
