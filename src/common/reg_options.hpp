#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "common/expected.hpp"
#include "common/solver_exception.hpp"

namespace velkin {

enum class RegisteredOptionType : std::uint8_t { Number, Integer, String };

/// The alternatives are in the order of `RegisteredOptionType`.
using OptionDefault = std::variant<double, int, std::string>;

struct OptionBound {
  double value;
  bool strict;  ///< The value itself is excluded.
};

/// The admissible values of a Number or Integer option.
struct OptionRange {
  std::optional<OptionBound> lower;
  std::optional<OptionBound> upper;

  /// NaN lies only in the range without bounds.
  [[nodiscard]] bool contains(double x) const;
  /// "(0, inf)", "[0, 12]"; empty without bounds.
  [[nodiscard]] std::string to_text() const;
};

/// An admissible value of a String option; "*" admits any text.
struct OptionChoice {
  std::string value;
  std::string description;
};

struct RegisteredOption {
  std::string name;
  OptionDefault default_value;
  OptionRange range;
  std::vector<OptionChoice> valid_strings;
  std::string short_description;
  std::string long_description;
  bool advanced = false;  ///< Left out of the documentation unless asked for.
  /// False for an option that can be set, checked and listed, but changes no solve.
  bool has_effect = true;

  // Filled in by the registry.
  std::string category{};
  int counter = 0;

  [[nodiscard]] RegisteredOptionType kind() const {
    return static_cast<RegisteredOptionType>(default_value.index());
  }

  /// Whether the value is among `valid_strings`, in any letter case.
  [[nodiscard]] bool is_valid_string(std::string_view value) const;
};

enum class PrintOptionsMode : std::uint8_t { Text, Latex, Doxygen };

/// "latex" and "doxygen", trimmed and in any case, select those modes; anything else selects text.
[[nodiscard]] PrintOptionsMode parse_print_options_mode(std::string_view value);

/// The options that exist. The solver's own are in `option_table()`.
class RegisteredOptions {
 public:
  /// The category of the options that are added next; empty means none.
  void set_registering_category(std::string_view category) { current_category_ = category; }

  /// Fails if the name is taken, in any letter case. Nothing else is checked.
  Expected<void, SolverException> add_option(RegisteredOption option);

  /// The option named by what follows the last full stop, in any letter case; or null.
  [[nodiscard]] const RegisteredOption* find_option(std::string_view name) const;

  /// The registered name that is fewest edits away from `name`, if it is near enough to be what
  /// was meant.
  [[nodiscard]] std::optional<std::string> closest_name(std::string_view name) const;

  [[nodiscard]] const std::deque<RegisteredOption>& options_in_registration_order() const {
    return options_;
  }

  /// Plain text on every option, under category headers. Other modes only add a notice in front.
  [[nodiscard]] std::string print_options_documentation(PrintOptionsMode mode,
                                                        bool include_advanced) const;

 private:
  std::deque<RegisteredOption> options_;
  std::unordered_map<std::string, std::size_t> position_of_name_;
  std::string current_category_;
  int next_counter_ = 0;
};

}  // namespace velkin
