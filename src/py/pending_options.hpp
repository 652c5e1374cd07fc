#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/options_list.hpp"
#include "py/layer/object.hpp"

namespace velkin::py {

/// The options that a `Problem` has been given, each checked against the registry when added.
class PendingOptions {
 public:
  /// The Python type of the value decides which kind of option it can set. A name, kind or value
  /// that the registry refuses raises, and nothing is stored.
  void add(std::string name, const Object& value);

  /// Sets the texts, then the numbers, then the integers, each in the order added. The first one
  /// that is refused raises a RuntimeError.
  void apply_to(OptionsList& options) const;

  [[nodiscard]] bool mentions_sqp() const;

  /// Warns of each option that the SQP method does not read, and says what it reads instead.
  /// For a solve by that method.
  void warn_of_options_without_effect_on_sqp() const;

 private:
  template <class Value>
  using List = std::vector<std::pair<std::string, Value>>;

  List<std::string> strings_;
  List<double> numbers_;
  List<long long> integers_;
};

}  // namespace velkin::py
