#include "common/reg_options.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace velkin {

bool OptionRange::contains(double x) const {
  const bool above = !lower || (lower->strict ? x > lower->value : x >= lower->value);
  const bool below = !upper || (upper->strict ? x < upper->value : x <= upper->value);
  return above && below;
}

bool RegisteredOption::is_valid_string(std::string_view value) const {
  return std::any_of(valid_strings.begin(), valid_strings.end(), [&](const OptionChoice& choice) {
    return choice.value == "*" || equals_ignoring_case(choice.value, value);
  });
}

Expected<void, SolverException> RegisteredOptions::add_option(RegisteredOption option) {
  option.category = current_category_;
  option.counter = next_counter_++;
  if (!position_of_name_.emplace(to_lower(option.name), options_.size()).second) {
    return Unexpected{SolverException(ExceptionKind::OptionAlreadyRegistered,
                                      fmt::format("Option {} already registered.", option.name))};
  }
  options_.push_back(std::move(option));
  return {};
}

const RegisteredOption* RegisteredOptions::find_option(std::string_view name) const {
  if (const std::size_t stop = name.rfind('.'); stop != std::string_view::npos) {
    name.remove_prefix(stop + 1);
  }
  const auto found = position_of_name_.find(to_lower(name));
  return found == position_of_name_.end() ? nullptr : &options_[found->second];
}

}  // namespace velkin
