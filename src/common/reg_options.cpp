/*
 * Holds the registered options in a deque and finds them through a map from lower-cased name to
 * position. `add_option` keeps the two in step, and the checks on range and choices serve those
 * who set values.
 */
#include "common/reg_options.hpp"

#include <algorithm>

#include "common/number_format.hpp"
#include "common/text.hpp"

namespace velkin {

bool OptionRange::contains(double x) const {
  // A missing bound passes. With a strict lower bound of 0, the value 0 fails and 0.1 passes.
  const bool above = !lower || (lower->strict ? x > lower->value : x >= lower->value);
  const bool below = !upper || (upper->strict ? x < upper->value : x <= upper->value);
  return above && below;
}

std::string OptionRange::to_text() const {
  if (!lower && !upper) return {};
  return format_text("{}, {}",
                     lower ? format_text("{}{}", lower->strict ? '(' : '[', lower->value) : "(-inf",
                     upper ? format_text("{}{}", upper->value, upper->strict ? ')' : ']') : "inf)");
}

bool RegisteredOption::is_valid_string(std::string_view value) const {
  // An empty list admits nothing; free text needs a "*" among the choices.
  return std::any_of(valid_strings.begin(), valid_strings.end(), [&](const OptionChoice& choice) {
    return choice.value == "*" || equals_ignoring_case(choice.value, value);
  });
}

Expected<void, SolverException> RegisteredOptions::add_option(RegisteredOption option) {
  option.category = current_category_;
  // The number is taken before the name is checked, so a refused option leaves a gap in the
  // counters.
  option.counter = next_counter_++;
  // The size before the `push_back` is the index the option will get, so the two steps must stay
  // in this order.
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
  // Adding options at the end of a deque moves none of the others, so the pointer outlasts later
  // registrations.
  return found == position_of_name_.end() ? nullptr : &options_[found->second];
}

std::optional<std::string> RegisteredOptions::closest_name(std::string_view name) const {
  // Beyond a third of the name's letters, a near name is more likely another option altogether.
  const std::size_t tolerance = std::max<std::size_t>(2, name.size() / 3);
  std::optional<std::string> closest;
  // Starting one above the tolerance lets the strict comparison admit a distance equal to it. For
  // "max_itr", 7 / 3 is 2, so the tolerance is 2 and the search starts at 3; "max_iter" is one
  // edit away and wins. On a tie the option registered first stays.
  std::size_t fewest = tolerance + 1;
  for (const RegisteredOption& option : options_) {
    const std::size_t edits = edit_distance(name, option.name);
    if (edits < fewest) {
      fewest = edits;
      closest = option.name;
    }
  }
  return closest;
}

}  // namespace velkin
