#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/options_list.hpp"
#include "py/layer/object.hpp"

namespace velkin::py {

/// The options that a `Problem` has been given. They are checked only when a solve applies them.
class PendingOptions {
 public:
  /// The Python type of the value decides which kind of option it can set.
  void add(std::string name, const Object& value);

  /// Sets the texts, then the numbers, then the integers, each in the order added. The first one
  /// that is refused raises a RuntimeError.
  void apply_to(OptionsList& options) const;

  [[nodiscard]] bool mentions_sqp() const;

 private:
  template <class Value>
  using List = std::vector<std::pair<std::string, Value>>;

  List<std::string> strings_;
  List<double> numbers_;
  List<long long> integers_;
};

}  // namespace velkin::py
