#include "py/pending_options.hpp"

#include <algorithm>

#include "common/number_format.hpp"
#include "common/text.hpp"
#include "py/layer/errors.hpp"

namespace velkin::py {
namespace {

template <class Value>
std::optional<Value> try_to_convert(Value (*convert)(const Object&), const Object& object) {
  try {
    return convert(object);
  } catch (const PythonError&) {
    drop_error();
    return std::nullopt;
  }
}

template <class Value>
void raise_if_refused(const OptionsList::SetResult& result, const std::string& name,
                      const Value& value) {
  if (result) return;
  raise_text(PyExc_RuntimeError,
             format_text("option {}={}: {}", name, value, to_string(result.error())));
}

OptionsList::SetResult set_wide_integer(OptionsList& options, const std::string& name,
                                        long long value) {
  if (std::in_range<int>(value)) return options.set_integer_value(name, static_cast<int>(value));
  return Unexpected{SolverException(ExceptionKind::OptionInvalid,
                                    "The value does not fit a signed 32-bit integer.")};
}

}  // namespace

void PendingOptions::add(std::string name, const Object& value) {
  if (PyUnicode_Check(value.get())) {
    strings_.emplace_back(std::move(name), to_string(value));
  } else if (PyBool_Check(value.get())) {
    strings_.emplace_back(std::move(name), value.get() == Py_True ? "yes" : "no");
  } else if (const auto integer = try_to_convert(to_int64, value)) {
    integers_.emplace_back(std::move(name), *integer);
  } else if (const auto number = try_to_convert(to_double, value)) {
    numbers_.emplace_back(std::move(name), *number);
  } else {
    raise(PyExc_ValueError, "add_option({}): expected str / int / float / bool, got {}", name,
          value.type_name());
  }
}

void PendingOptions::apply_to(OptionsList& options) const {
  for (const auto& [name, value] : strings_) {
    raise_if_refused(options.set_string_value(name, value), name, value);
  }
  for (const auto& [name, value] : numbers_) {
    raise_if_refused(options.set_numeric_value(name, value), name, value);
  }
  for (const auto& [name, value] : integers_) {
    raise_if_refused(set_wide_integer(options, name, value), name, value);
  }
}

bool PendingOptions::mentions_sqp() const {
  return std::ranges::any_of(strings_, [](const auto& option) {
    return option.first == "algorithm" && equals_ignoring_case(option.second, "active-set-sqp");
  });
}

}  // namespace velkin::py
