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
    return if_set(name, &OptionsList::get_string_value);
  }

  /// Whether a yes/no option is set to yes.
  [[nodiscard]] bool is_on(std::string_view name) const {
    return if_set(name, &OptionsList::get_bool_value).value_or(false);
  }

  void operator()(std::string_view name, double& field) const {
    field = if_set(name, &OptionsList::get_numeric_value).value_or(field);
  }
  void operator()(std::string_view name, int& field) const {
    field = if_set(name, &OptionsList::get_integer_value).value_or(field);
  }
  void operator()(std::string_view name, bool& field) const {
    field = if_set(name, &OptionsList::get_bool_value).value_or(field);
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
  using Getter = OptionsList::GetResult<T> (OptionsList::*)(std::string_view,
                                                            std::string_view) const;

  template <class T>
  std::optional<T> if_set(std::string_view name, Getter<T> get) const {
    if (!options_.is_set(name)) return std::nullopt;
    const auto result = (options_.*get)(name, {});
    return result ? std::optional<T>(result->value) : std::nullopt;
  }

  const OptionsList& options_;
};

}  // namespace velkin
