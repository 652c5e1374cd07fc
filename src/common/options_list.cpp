/*
 * Turns typed option settings into map entries of text and back. A set goes first through
 * `refusal`, which consults the registry, and then through `store`, which respects a lock on the
 * entry already there: a refusal comes back as an error, a lock merely as false. A read goes
 * through `use_entry`, which picks the entry and marks it as used, and falls back on `default_of`
 * when there is none. Numbers are parsed anew at each read. Without a registry a set refuses
 * nothing, so text that is no number is reported when it is read as one.
 */
#include "common/options_list.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "common/number_format.hpp"
#include "common/number_parse.hpp"
#include "common/reg_options.hpp"
#include "common/text.hpp"

namespace velkin {
namespace {

/// Digits after the point of a stored number: enough for every double to read back unchanged.
constexpr int kStoredPrecision = 18;

using Failure = Unexpected<SolverException>;

// The default argument is evaluated where `invalid` is called, so the exception carries the line
// of the check that failed. The line is passed on explicitly because the default of the
// constructor would name the line below for each failure.
Failure invalid(std::string message, std::uint32_t line = __builtin_LINE()) {
  return {SolverException(ExceptionKind::OptionInvalid, std::move(message), __FILE__, line)};
}

/// What differs between the three kinds of value.
template <class T>
struct Kind;

/// A file of output that could not be created, because its folder does not exist.
std::optional<Failure> uncreatable_file(std::string_view name, std::string_view value) {
  if (name != "output_file" || value.empty()) return std::nullopt;
  const std::filesystem::path folder = std::filesystem::path(value).parent_path();
  // With an error code the query does not throw; a folder that cannot be examined counts as
  // missing.
  std::error_code error;
  // A bare name such as "run.txt" has no parent path and is accepted, while "logs/run.txt" needs
  // the folder "logs" to exist.
  if (folder.empty() || std::filesystem::is_directory(folder, error)) return std::nullopt;
  return invalid(format_text(R"(Cannot create "{}" for option "{}": there is no folder "{}".)",
                             value, name, folder.string()));
}

template <>
struct Kind<std::string> {
  static constexpr std::string_view kPhrase = "a string";

  static std::optional<Failure> check(const RegisteredOption& option, std::string_view name,
                                      std::string_view value) {
    // This comes before the list of valid strings, so that a missing folder is reported as such.
    if (auto failure = uncreatable_file(name, value)) return failure;
    if (option.is_valid_string(value)) return std::nullopt;
    return invalid(format_text(R"(Invalid value "{}" for string option "{}".)", value, name));
  }
};

template <>
struct Kind<int> {
  static constexpr std::string_view kPhrase = "an integer";

  static std::optional<Failure> check(const RegisteredOption& option, std::string_view name,
                                      int value) {
    // The range is kept in doubles, and an int converts to double without loss, so a value on a
    // bound is compared exactly.
    if (option.range.contains(value)) return std::nullopt;
    return invalid(format_text(R"(Integer value {} for option "{}" out of range.)", value, name));
  }
};

template <>
struct Kind<double> {
  static constexpr std::string_view kPhrase = "a numeric";

  static std::optional<Failure> check(const RegisteredOption& option, std::string_view name,
                                      double value) {
    // A NaN fails each comparison, so one bound on either side is enough to refuse it.
    if (option.range.contains(value)) return std::nullopt;
    return invalid(format_text(R"(Numeric value {} for option "{}" out of range.)", value, name));
  }
};

// T is the kind the caller asked for, not the kind that is registered: reading a String option as
// an int gives "is not an integer option".
template <class T>
Failure wrong_kind(std::string_view name) {
  return invalid(format_text(R"(Option "{}" is not {} option.)", name, Kind<T>::kPhrase));
}

Failure unparsable(std::string_view name, std::string_view text, std::string_view kind) {
  return invalid(format_text(R"(Option "{}": cannot parse value "{}" as {}.)", name, text, kind));
}

/// Why the registry does not admit this setting, if it does not.
template <class T>
std::optional<Failure> refusal(const RegisteredOptions* registry, std::string_view name,
                               const T& value) {
  if (registry == nullptr) return std::nullopt;
  // The registry drops what stands before the last full stop, so "resto.tol" is checked against
  // the rules of "tol", though `store` keeps it under its whole name.
  const RegisteredOption* option = registry->find_option(name);
  if (option == nullptr) return invalid(format_text(R"(Unknown option "{}".)", name));
  // The type of the default decides the kind, and there is no conversion between kinds: an int set
  // on a Number option is refused. This must precede `check`, which looks only at the rules for T.
  if (!std::holds_alternative<T>(option->default_value)) return wrong_kind<T>(name);
  return Kind<T>::check(*option, name, value);
}

template <class T>
OptionsList::GetResult<T> default_of(const RegisteredOptions* registry, std::string_view name) {
  const RegisteredOption* option = registry == nullptr ? nullptr : registry->find_option(name);
  // No registry and an unknown name are treated alike here: a read gives an empty value with
  // `found` false, where a set of an unknown name in a registry is an error.
  if (option == nullptr) return OptionValue<T>{T{}, false};
  const T* value = std::get_if<T>(&option->default_value);
  if (value == nullptr) return wrong_kind<T>(name);
  return OptionValue<T>{*value, false};
}

/// Also reads an exponent that is written with a D, as in 1d-3.
std::optional<double> parse_option_number(std::string text) {
  // The text is a copy, so the entry keeps its own spelling, which `unparsable` quotes when the
  // parse fails.
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == 'd' || c == 'D'; }, 'e');
  return parse_double(trim(text));
}

}  // namespace

OptionsList::SetResult OptionsList::set_string_value(std::string_view name, std::string_view value,
                                                     bool allow_clobber, bool dont_print) {
  // The conversion makes T `std::string`, the alternative that the registry holds for String
  // options; a `string_view` would match none. The value is checked, and quoted in an error, as
  // the caller spelled it; the lower-casing follows when it is stored.
  if (auto failure = refusal(registry_.get(), name, std::string(value))) return *failure;
  return store(name, {to_lower(value), allow_clobber, dont_print});
}

OptionsList::SetResult OptionsList::set_integer_value(std::string_view name, int value,
                                                      bool allow_clobber, bool dont_print) {
  if (auto failure = refusal(registry_.get(), name, value)) return *failure;
  return store(name, {std::to_string(value), allow_clobber, dont_print});
}

OptionsList::SetResult OptionsList::set_numeric_value(std::string_view name, double value,
                                                      bool allow_clobber, bool dont_print) {
  if (auto failure = refusal(registry_.get(), name, value)) return *failure;
  return store(name, {format_exponential(kStoredPrecision, value), allow_clobber, dont_print});
}

bool OptionsList::can_set(std::string_view name) const {
  // Keys are lower-cased by `store`, so an exact lookup of the lowered name suffices. A name
  // without an entry can be set.
  const auto found = entries_.find(to_lower(name));
  return found == entries_.end() || found->second.allow_clobber;
}

bool OptionsList::is_set(std::string_view name) const {
  // Few options are ever set, and a scan needs no lower-case copy of the name.
  return std::any_of(entries_.begin(), entries_.end(),
                     [name](const auto& entry) { return equals_ignoring_case(entry.first, name); });
}

OptionsList::GetResult<std::string> OptionsList::get_string_value(std::string_view name,
                                                                  std::string_view prefix) const {
  const OptionEntry* entry = use_entry(name, prefix);
  // The default is looked up by the name alone; the prefix matters just for values that were set.
  if (entry == nullptr) return default_of<std::string>(registry_.get(), name);
  return OptionValue<std::string>{entry->value, true};
}

OptionsList::GetResult<int> OptionsList::get_integer_value(std::string_view name,
                                                           std::string_view prefix) const {
  const OptionEntry* entry = use_entry(name, prefix);
  if (entry == nullptr) return default_of<int>(registry_.get(), name);
  // The kind of the setter is not recorded, so any entry can be read as an integer if its text
  // parses as one. The range is not checked again.
  if (const auto value = parse_integer(trim(entry->value))) return OptionValue<int>{*value, true};
  return unparsable(name, entry->value, "Integer");
}

OptionsList::GetResult<double> OptionsList::get_numeric_value(std::string_view name,
                                                              std::string_view prefix) const {
  const OptionEntry* entry = use_entry(name, prefix);
  if (entry == nullptr) return default_of<double>(registry_.get(), name);
  if (const auto value = parse_option_number(entry->value))
    return OptionValue<double>{*value, true};
  return unparsable(name, entry->value, "Number");
}

OptionsList::GetResult<bool> OptionsList::get_bool_value(std::string_view name,
                                                         std::string_view prefix) const {
  // Going through the string getter brings the prefix, the default and the mark as used along.
  // With a registry, an unset option must therefore be registered as a String.
  const auto text = get_string_value(name, prefix);
  if (!text) return Unexpected{text.error()};
  // Stored values are in lower case already, but a default comes as it was registered, perhaps as
  // "Yes".
  const std::string word = to_lower(text->value);
  if (word == "yes" || word == "no") return OptionValue<bool>{word == "yes", text->found};
  return invalid(format_text(R"(Option "{}" has non-boolean value "{}".)", name, word));
}

std::string OptionsList::print_user_options() const {
  std::string listing;
  for (const auto& [name, entry] : entries_) {
    if (entry.dont_print) continue;
    // An entry gives a line such as "max_iter 50 (used)". The mark reflects the reads so far, so a
    // listing made before the solve shows less use than one made after it.
    listing += format_text("{} {} ({})\n", name, entry.value, entry.used ? "used" : "notused");
  }
  return listing;
}

bool OptionsList::store(std::string_view name, OptionEntry entry) {
  if (!can_set(name)) return false;
  // The whole entry is replaced, not just its value: the new flags take over, and `used` starts
  // again as false. An entry stored with `allow_clobber` false thus locks the name against later
  // sets.
  entries_.insert_or_assign(to_lower(name), std::move(entry));
  return true;
}

const OptionsList::OptionEntry* OptionsList::use_entry(std::string_view name,
                                                       std::string_view prefix) const {
  const std::string key = to_lower(name);
  // The prefix is joined as it is, so it must bring its own separator: "resto." and "tol" look for
  // "resto.tol" first and for "tol" next. If both exist, just the first is marked as used.
  auto found = prefix.empty() ? entries_.end() : entries_.find(to_lower(prefix) + key);
  if (found == entries_.end()) found = entries_.find(key);
  if (found == entries_.end()) return nullptr;
  // The flag is mutable, so that reads can stay const; they still write to shared state, and
  // concurrent reads of one list need a lock outside.
  found->second.used = true;
  return &found->second;
}

}  // namespace velkin
