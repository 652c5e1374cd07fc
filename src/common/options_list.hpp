#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/expected.hpp"
#include "common/solver_exception.hpp"

namespace velkin {

class RegisteredOptions;

template <class T>
struct OptionValue {
  T value;
  bool found;  ///< The value was set by a caller; it is no default.
};

/// The option values of one solve, as texts under lower-cased names.
///
/// With a registry, a set checks the name, the kind and the value, and a read of an option that was
/// not set gives its default. An option that is neither set nor registered reads as 0 or "".
class OptionsList {
 public:
  /// Whether the value was stored: an entry set with `allow_clobber` false stays.
  using SetResult = Expected<bool, SolverException>;

  template <class T>
  using GetResult = Expected<OptionValue<T>, SolverException>;

  explicit OptionsList(std::shared_ptr<const RegisteredOptions> registry = nullptr)
      : registry_(std::move(registry)) {}

  SetResult set_string_value(std::string_view name, std::string_view value,
                             bool allow_clobber = true, bool dont_print = false);
  SetResult set_integer_value(std::string_view name, int value, bool allow_clobber = true,
                              bool dont_print = false);
  SetResult set_numeric_value(std::string_view name, double value, bool allow_clobber = true,
                              bool dont_print = false);

  /// Whether a set of this name would store its value.
  [[nodiscard]] bool can_set(std::string_view name) const;

  /// Whether a value was set under this name. It is not marked as used.
  [[nodiscard]] bool is_set(std::string_view name) const;

  // A value set under prefix + name goes before one set under the name. A read marks it as used.
  GetResult<std::string> get_string_value(std::string_view name,
                                          std::string_view prefix = {}) const;
  GetResult<int> get_integer_value(std::string_view name, std::string_view prefix = {}) const;
  GetResult<double> get_numeric_value(std::string_view name, std::string_view prefix = {}) const;
  GetResult<bool> get_bool_value(std::string_view name, std::string_view prefix = {}) const;

  /// A line for each value that was set, in the order of the names, marked as used or not.
  [[nodiscard]] std::string print_user_options() const;

 private:
  struct OptionEntry {
    std::string value;
    bool allow_clobber;
    bool dont_print;
    mutable bool used = false;
  };

  bool store(std::string_view name, OptionEntry entry);

  /// The entry that a read gives, now marked as used; or null.
  const OptionEntry* use_entry(std::string_view name, std::string_view prefix) const;

  std::map<std::string, OptionEntry> entries_;
  std::shared_ptr<const RegisteredOptions> registry_;
};

}  // namespace velkin
