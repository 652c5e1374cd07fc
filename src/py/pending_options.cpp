#include "py/pending_options.hpp"

#include <algorithm>

#include "common/number_format.hpp"
#include "common/option_table.hpp"
#include "common/text.hpp"
#include "py/layer/errors.hpp"
#include "py/layer/numpy.hpp"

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

/// The message alone: a Python user has no use for the file and line in the solver's source.
template <class Value>
void raise_if_refused(const OptionsList::SetResult& result, const std::string& name,
                      const Value& value) {
  if (result) return;
  raise_text(PyExc_RuntimeError,
             format_text("option {}={}: {}", name, value, result.error().message));
}

OptionsList::SetResult set_wide_integer(OptionsList& options, const std::string& name,
                                        long long value) {
  if (std::in_range<int>(value)) return options.set_integer_value(name, static_cast<int>(value));
  return Unexpected{SolverException(ExceptionKind::OptionInvalid,
                                    "The value does not fit a signed 32-bit integer.")};
}

/// "a str ("yes" or "no") or a bool", as the Python types that an option of this kind takes.
std::string kind_text(const RegisteredOption& option) {
  switch (option.kind()) {
    case RegisteredOptionType::Number:
      return "a float";
    case RegisteredOptionType::Integer:
      return "an int";
    case RegisteredOptionType::String:
      break;
  }
  const bool yes_or_no = option.valid_strings.size() == 2 && option.is_valid_string("yes") &&
                         option.is_valid_string("no");
  return yes_or_no ? R"(a str ("yes" or "no") or a bool)" : "a str";
}

/// "monotone", "adaptive": the values that a string option admits.
std::string values_text(const RegisteredOption& option) {
  std::string text;
  for (const OptionChoice& choice : option.valid_strings) {
    text += (text.empty() ? "\"" : ", \"") + choice.value + '"';
  }
  return text;
}

/// An exception type that is `base` and also RuntimeError: the solve used to raise RuntimeError for
/// every refused option, and a caller that catches that must go on catching it.
PyObject* refusal_type(const char* name, PyObject* base) {
  const Object bases = tuple_of(Object::borrow(base), Object::borrow(PyExc_RuntimeError));
  // Never released: static destructors run after the interpreter has gone.
  return Object::from_result(PyErr_NewException(name, bases.get(), nullptr)).release();
}

PyObject* unknown_option_error() {
  static PyObject* const type = refusal_type("velkin._velkin.UnknownOptionError", PyExc_ValueError);
  return type;
}

PyObject* option_kind_error() {
  static PyObject* const type = refusal_type("velkin._velkin.OptionKindError", PyExc_TypeError);
  return type;
}

/// The registered option, or a ValueError that names the nearest name.
const RegisteredOption& find_registered(const RegisteredOptions& registry,
                                        const std::string& name) {
  if (const RegisteredOption* option = registry.find_option(name)) return *option;
  const std::optional<std::string> closest = registry.closest_name(name);
  raise(unknown_option_error(), "add_option: there is no option \"{}\"{}", name,
        closest ? fmt::format("; did you mean \"{}\"?", *closest) : std::string());
}

/// Raises unless the setter took the value, of the right kind and shown as `given`: as a solve
/// would refuse it, only sooner. `admitted` tells whether the option's range or list of values
/// admits it, so that a refusal for any other reason is told in the setter's own words.
void require_admissible(const OptionsList::SetResult& result, const RegisteredOption& option,
                        const std::string& name, std::string_view given, bool admitted) {
  if (result) return;
  if (admitted) raise(PyExc_RuntimeError, "option {}={}: {}", name, given, result.error().message);
  if (option.kind() == RegisteredOptionType::String) {
    raise(PyExc_RuntimeError, "option {}={}: not one of {}", name, given, values_text(option));
  }
  raise(PyExc_RuntimeError, "option {}={}: not in {}", name, given, option.range.to_text());
}

/// The options about a file of output, which would otherwise say where the output goes.
bool concerns_output_file(std::string_view name) {
  constexpr std::string_view kFileOptions[] = {"output_file", "file_print_level", "file_append",
                                               "debug_print_level"};
  return std::ranges::find(kFileOptions, name) != std::end(kFileOptions);
}

/// A setting that changes nothing is accepted, as it would be in an options file, but the caller
/// should not believe it does something.
void warn_if_without_effect(const RegisteredOption& option, const std::string& name) {
  if (option.has_effect) return;
  std::string text = fmt::format(
      "add_option: option \"{}\" has no effect here: it is accepted, checked and listed, but "
      "changes no solve",
      name);
  if (option.name == "obj_scaling_factor") {
    text +=
        ". To scale the objective, set nlp_scaling_obj_target_gradient, the size to which its "
        "largest gradient entry at x0 is then scaled";
  }
  if (concerns_output_file(option.name)) {
    text +=
        ". No file is written: the iteration table goes to sys.stdout and the log to sys.stderr. "
        "To keep them in a file, redirect those (contextlib.redirect_stdout and "
        "contextlib.redirect_stderr), or the process's output (python script.py > log.txt 2>&1)";
  }
  warn(text);
}

/// What the SQP method reads in place of an option of the interior-point method.
struct SqpCounterpart {
  std::string_view option;
  std::string_view instead;
};

constexpr std::string_view kNoAcceptableLevel =
    "that method has no acceptable level: it converges when sqp_dual_inf_tol and "
    "sqp_constr_viol_tol are met";

constexpr SqpCounterpart kSqpCounterparts[] = {
    {"tol", "that method's convergence test reads sqp_dual_inf_tol and sqp_constr_viol_tol"},
    {"dual_inf_tol", "that method reads sqp_dual_inf_tol instead"},
    {"compl_inf_tol", "that method holds complementarity to sqp_dual_inf_tol instead"},
    {"constr_viol_tol", "that method reads sqp_constr_viol_tol instead"},
    {"max_iter", "that method reads sqp_max_iter instead"},
    {"limited_memory_max_history", "that method reads sqp_lbfgs_max_history instead"},
    {"print_level", "that method prints its iterations only with sqp_print_level = 1"},
    {"max_cpu_time", "that method keeps no time limit; sqp_max_iter caps its iterations"},
    {"max_wall_time", "that method keeps no time limit; sqp_max_iter caps its iterations"},
    {"nlp_scaling_method", "that method does not scale the problem"},
    {"nlp_scaling_obj_target_gradient", "that method does not scale the problem"},
    {"bound_relax_factor", "that method keeps to the bounds as given"},
    {"acceptable_tol", kNoAcceptableLevel},
    {"acceptable_iter", kNoAcceptableLevel},
    {"acceptable_dual_inf_tol", kNoAcceptableLevel},
    {"acceptable_constr_viol_tol", kNoAcceptableLevel},
    {"acceptable_compl_inf_tol", kNoAcceptableLevel},
    {"acceptable_obj_change_tol", kNoAcceptableLevel},
};

/// Whether the SQP method reads the option: its own, and the few it shares.
bool sqp_reads(std::string_view name) {
  constexpr std::string_view kShared[] = {"algorithm", "hessian_approximation",
                                          "fixed_variable_treatment"};
  return name.starts_with("sqp_") || std::ranges::find(kShared, name) != std::end(kShared);
}

}  // namespace

void PendingOptions::warn_of_options_without_effect_on_sqp() const {
  static const std::shared_ptr<const RegisteredOptions> registry = option_table();
  std::vector<std::string> warned;
  const auto warn_of = [&](const std::string& given_name) {
    const std::string name = to_lower(given_name);
    const RegisteredOption* option = registry->find_option(name);
    // One without any effect was warned of when it was added.
    if (option == nullptr || !option->has_effect || sqp_reads(name)) return;
    if (std::ranges::find(warned, name) != warned.end()) return;
    warned.push_back(name);
    const auto counterpart = std::ranges::find(kSqpCounterparts, name, &SqpCounterpart::option);
    warn(fmt::format(R"(option "{}" has no effect with algorithm "active-set-sqp": {})", name,
                     counterpart != std::end(kSqpCounterparts)
                         ? counterpart->instead
                         : "it steers the interior-point method alone"));
  };
  for (const auto& [name, value] : strings_) warn_of(name);
  for (const auto& [name, value] : numbers_) warn_of(name);
  for (const auto& [name, value] : integers_) {
    // The SQP method is silent unless asked, as such a print_level asks.
    if (to_lower(name) != "print_level" || value > 0) warn_of(name);
  }
}

void PendingOptions::add(std::string name, const Object& value) {
  static const std::shared_ptr<const RegisteredOptions> registry = option_table();
  const RegisteredOption& option = find_registered(*registry, name);
  const auto refuse_kind = [&](std::string_view given) {
    raise(option_kind_error(), "add_option: option \"{}\" takes {}, got {} {}", name,
          kind_text(option), value.type_name(), given);
  };
  const auto require_kind = [&](RegisteredOptionType kind, std::string_view given) {
    if (option.kind() != kind) refuse_kind(given);
  };
  OptionsList check(registry);

  if (PyUnicode_Check(value.get())) {
    std::string text = to_string(value);
    require_kind(RegisteredOptionType::String, format_text("\"{}\"", text));
    require_admissible(check.set_string_value(name, text), option, name, text,
                       option.is_valid_string(text));
    warn_if_without_effect(option, name);
    strings_.emplace_back(std::move(name), std::move(text));
  } else if (PyBool_Check(value.get())) {
    std::string text = value.get() == Py_True ? "yes" : "no";
    require_kind(RegisteredOptionType::String, value.str());
    require_admissible(check.set_string_value(name, text), option, name, text,
                       option.is_valid_string(text));
    warn_if_without_effect(option, name);
    strings_.emplace_back(std::move(name), std::move(text));
  } else if (bool_value(value)) {
    // A NumPy bool also converts to an integer; nobody means it as one.
    refuse_kind(format_text("{}; pass bool(value)", value.str()));
  } else if (const auto integer = try_to_convert(to_int64, value)) {
    require_kind(RegisteredOptionType::Integer, value.str());
    require_admissible(set_wide_integer(check, name, *integer), option, name, value.str(),
                       option.range.contains(static_cast<double>(*integer)));
    warn_if_without_effect(option, name);
    integers_.emplace_back(std::move(name), *integer);
  } else if (const auto number = try_to_convert(to_double, value)) {
    require_kind(RegisteredOptionType::Number, format_compact(*number));
    require_admissible(check.set_numeric_value(name, *number), option, name, format_plain(*number),
                       option.range.contains(*number));
    warn_if_without_effect(option, name);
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
