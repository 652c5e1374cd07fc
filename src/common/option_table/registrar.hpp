#pragma once

#include <optional>
#include <span>

#include "common/reg_options.hpp"

namespace velkin::option_sections {

/// Spells out a range: `above(0)`, `at_least(0).below(1)`.
struct RangeBuilder : OptionRange {
  [[nodiscard]] constexpr OptionRange below(double x) const {
    return {lower, OptionBound{x, true}};
  }
  [[nodiscard]] constexpr OptionRange at_most(double x) const {
    return {lower, OptionBound{x, false}};
  }
};

constexpr RangeBuilder above(double x) { return {{OptionBound{x, true}, std::nullopt}}; }
constexpr RangeBuilder at_least(double x) { return {{OptionBound{x, false}, std::nullopt}}; }
inline constexpr OptionRange kUnbounded{};

/// An `OptionChoice` as a constant.
struct Choice {
  const char* value;
  const char* description;
};

struct LongDescription {
  constexpr LongDescription(const char* text, bool has_effect = true)
      : text(text), has_effect(has_effect) {}

  const char* text;
  bool has_effect;
};

/// Describes an option that can be set, checked and listed, but changes no solve. The registered
/// text ends by saying so.
constexpr LongDescription no_effect(const char* text) { return {text, false}; }

/// Adds the rows of a table of options to a registry, and stops at the first that fails.
class OptionRegistrar {
 public:
  explicit OptionRegistrar(RegisteredOptions& registry) : registry_(registry) {}

  void set_registering_category(const char* category);

  void add_number_option(const char* name, double default_value, const OptionRange& range,
                         const char* short_description, LongDescription long_description);
  void add_integer_option(const char* name, int default_value, const OptionRange& range,
                          const char* short_description, LongDescription long_description);
  void add_string_option(const char* name, const char* default_value,
                         std::span<const Choice> choices, const char* short_description,
                         LongDescription long_description);
  void add_yes_no_option(const char* name, const char* default_value, const char* short_description,
                         LongDescription long_description);

  [[nodiscard]] const std::optional<SolverException>& failure() const { return failure_; }

 private:
  void add(RegisteredOption option, bool has_effect);

  RegisteredOptions& registry_;
  std::optional<SolverException> failure_;
};

}  // namespace velkin::option_sections
