#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "observability/log.hpp"

namespace velkin::logging {

/// "TRACE", "DEBUG", "INFO", "WARN" or "ERROR".
[[nodiscard]] std::string_view to_string(Level level);

/// The least level that is shown, by target. The longest prefix of a target decides; a target that
/// has none is hidden.
class LevelFilter {
 public:
  /// Shows this level and those above it, for every target.
  explicit LevelFilter(Level least) { set("", least); }

  /// Reads a comma list of `level`, `target` (shown at every level) and `target=level`, where "off"
  /// is a level too: "warn,velkin::mu=debug". Gives nothing if a directive is malformed or if there
  /// is none.
  [[nodiscard]] static std::optional<LevelFilter> parse(std::string_view specification);

  /// Replaces the directive for this prefix. Without a level, its targets are hidden.
  void set(std::string_view prefix, std::optional<Level> least);

  [[nodiscard]] bool admits(Level level, std::string_view target) const;

 private:
  struct Directive {
    std::string prefix;
    std::optional<Level> least;
  };

  LevelFilter() = default;
  bool add_directive(std::string_view text);

  std::vector<Directive> directives_;  ///< Longest prefix first.
};

}  // namespace velkin::logging
