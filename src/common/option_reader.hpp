#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/options_list.hpp"

namespace velkin {

/// Overwrites a field with the value of its option, if that is set and can be read.
class OptionReader {
 public:
  explicit OptionReader(const OptionsList& options) : options_(options) {}

  [[nodiscard]] std::optional<std::string> text(std::string_view name) const {
    return if_set(options_.get_string_value(name));
  }

  /// Whether a yes/no option is set to yes.
  [[nodiscard]] bool is_on(std::string_view name) const {
    return if_set(options_.get_bool_value(name)).value_or(false);
  }

  void operator()(std::string_view name, double& field) const {
    field = if_set(options_.get_numeric_value(name)).value_or(field);
  }
  void operator()(std::string_view name, int& field) const {
    field = if_set(options_.get_integer_value(name)).value_or(field);
  }
  void operator()(std::string_view name, bool& field) const {
    field = if_set(options_.get_bool_value(name)).value_or(field);
  }

  /// A text option of which only one word switches the flag on.
  void operator()(std::string_view name, bool& field, std::string_view word) const {
    if (const auto given = text(name)) field = *given == word;
  }

  /// A text option that picks one of `choices`; any other text picks `otherwise`.
  template <class Choice>
  void operator()(std::string_view name, Choice& field, Choice otherwise,
                  std::initializer_list<std::pair<std::string_view, Choice>> choices) const {
    const auto given = text(name);
    if (!given) return;
    field = otherwise;
    for (const auto& [word, choice] : choices) {
      if (*given == word) field = choice;
    }
  }

 private:
  template <class T>
  static std::optional<T> if_set(const OptionsList::GetResult<T>& result) {
    return result && result->found ? std::optional<T>(result->value) : std::nullopt;
  }

  const OptionsList& options_;
};

}  // namespace velkin
