/*
 * Turns each row of an option table into a `RegisteredOption` and hands it to the registry. The
 * typed methods differ only in how they fill in the default, range and choices; all of them end in
 * `add`, which keeps the first failure and ignores later rows.
 */
#include "common/option_table/registrar.hpp"

namespace velkin::option_sections {
namespace {

constexpr Choice kNoOrYes[] = {{"no", "off"}, {"yes", "on"}};

// The suffix starts with a space, so "Asks for X." becomes "Asks for X. Accepted, but has no
// effect."
std::string full_text(LongDescription description) {
  return std::string(description.text) +
         (description.has_effect ? "" : " Accepted, but has no effect.");
}

}  // namespace

// Runs even after a failure, since only `add` looks at `failure_`.
void OptionRegistrar::set_registering_category(const char* category) {
  registry_.set_registering_category(category);
}

void OptionRegistrar::add_number_option(const char* name, double default_value,
                                        const OptionRange& range, const char* short_description,
                                        LongDescription long_description) {
  add({name, default_value, range, {}, short_description, full_text(long_description)},
      long_description.has_effect);
}

void OptionRegistrar::add_integer_option(const char* name, int default_value,
                                         const OptionRange& range, const char* short_description,
                                         LongDescription long_description) {
  add({name, default_value, range, {}, short_description, full_text(long_description)},
      long_description.has_effect);
}

void OptionRegistrar::add_string_option(const char* name, const char* default_value,
                                        std::span<const Choice> choices,
                                        const char* short_description,
                                        LongDescription long_description) {
  // The choices are put into a new vector, so the span is needed only during this call.
  std::vector<OptionChoice> valid_strings;
  valid_strings.reserve(choices.size());
  for (const Choice& choice : choices) valid_strings.push_back({choice.value, choice.description});
  add({name, std::string(default_value), kUnbounded, std::move(valid_strings), short_description,
       full_text(long_description)},
      long_description.has_effect);
}

void OptionRegistrar::add_yes_no_option(const char* name, const char* default_value,
                                        const char* short_description,
                                        LongDescription long_description) {
  // Stored as a string option, so the default has to be "yes" or "no".
  add_string_option(name, default_value, kNoOrYes, short_description, long_description);
}

void OptionRegistrar::add(RegisteredOption option, bool has_effect) {
  // Rows added before the failure stay in the registry.
  if (failure_) return;
  // Has to be set before the option is moved into the registry.
  option.has_effect = has_effect;
  if (const auto added = registry_.add_option(std::move(option)); !added) failure_ = added.error();
}

}  // namespace velkin::option_sections
