#include "py/py_tnlp.hpp"

#include <algorithm>
#include <cmath>

#include "common/error.hpp"
#include "common/timing.hpp"
#include "observability/log.hpp"
#include "py/layer/interpreter_lock.hpp"

namespace velkin::py {
namespace {

void copy_values(const std::vector<double>& source, std::span<double> destination) {
  require(source.size() == destination.size(), "PyTnlp: a buffer has the wrong length");
  std::ranges::copy(source, destination.begin());
}

/// A number that is not finite, as Python writes it.
const char* python_text(double value) {
  return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
}

bool copy_pattern(const SparsityPattern& pattern, Structure structure) {
  if (structure.rows.size() != pattern.rows.size()) return false;
  require(structure.cols.size() == pattern.cols.size(), "PyTnlp: a buffer has the wrong length");
  std::ranges::copy(pattern.rows, structure.rows.begin());
  std::ranges::copy(pattern.cols, structure.cols.begin());
  return true;
}

/// Warns of an entry off the diagonal that the structure lists in both triangles. Each entry stands
/// for itself and its mirror, so the values given for the two are added, and the Hessian would hold
/// twice what the user meant. Duplicates in one triangle are left alone: adding them up is how
/// entries at one place are meant to combine.
void warn_of_mirrored_entries(const SparsityPattern& pattern) {
  const std::vector<int>& rows = pattern.rows;
  const std::vector<int>& cols = pattern.cols;
  const std::size_t count = rows.size();
  const auto below = [&](std::size_t k) { return rows[k] > cols[k]; };
  const auto above = [&](std::size_t k) { return rows[k] < cols[k]; };
  bool any_below = false;
  bool any_above = false;
  for (std::size_t k = 0; k < count; ++k) {
    any_below = any_below || below(k);
    any_above = any_above || above(k);
  }
  if (!any_below || !any_above) return;  // The usual case, told in one pass.

  // The entries off the diagonal, grouped by the place below the diagonal that they stand for.
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < count; ++k) {
    if (rows[k] != cols[k]) order.push_back(k);
  }
  const auto place = [&](std::size_t k) {
    return std::pair(std::max(rows[k], cols[k]), std::min(rows[k], cols[k]));
  };
  std::ranges::stable_sort(order, {}, place);

  std::size_t pairs = 0;
  std::optional<std::pair<std::size_t, std::size_t>> first;  // Positions, the earlier first.
  for (auto group = order.begin(); group != order.end();) {
    const auto end =
        std::find_if(group, order.end(), [&](std::size_t k) { return place(k) != place(*group); });
    const auto lower = std::find_if(group, end, below);
    const auto upper = std::find_if(group, end, above);
    if (lower != end && upper != end) {
      ++pairs;
      const std::pair<std::size_t, std::size_t> pair = std::minmax(*lower, *upper);
      if (!first || pair.first < first->first) first = pair;
    }
    group = end;
  }
  if (!first) return;
  const auto [one, other] = *first;
  warn(fmt::format(
      "hessianstructure() lists both ({}, {}) and ({}, {}){}: only one triangle is read, the lower "
      "(row >= column) as np.tril_indices(n) gives, and an entry above the diagonal counts as its "
      "mirror below it. So the two values are added into one entry, and a symmetric Hessian counts "
      "it twice. Leave out the upper triangle",
      rows[one], cols[one], rows[other], cols[other],
      pairs > 1 ? fmt::format(", and {} more such pairs", pairs - 1) : ""));
}

SparsityPattern call_structure_method(const Object& problem_obj, const char* method, Dimension rows,
                                      Dimension cols) {
  return parse_structure(problem_obj.attribute(method).call(tuple_of()), method, rows, cols);
}

/// One of the user's methods: its name for the log and for the lookup, and what it must return,
/// which is told only when it returns something else.
struct Method {
  const char* text;
  const Object& name;
  std::size_t count = 0;          ///< Of the numbers due; none for the objective's one number.
  const char* symbol = nullptr;   ///< "n" or "m", if the count has one.
  const char* pattern = nullptr;  ///< The structure method whose entries are counted, if any.
};

/// "n = 2", "2, one for each entry of jacobianstructure()" or "a number"; with `numbers`, "n = 2
/// numbers", where no count of what came back can be set beside it.
std::string expected_text(const Method& method, bool numbers) {
  if (method.symbol == nullptr && method.pattern == nullptr) return "a number";
  std::string text = method.symbol != nullptr ? fmt::format("{} = {}", method.symbol, method.count)
                                              : fmt::format("{}", method.count);
  if (numbers) text += " numbers";
  if (method.pattern != nullptr)
    text += fmt::format(", one for each entry of {}()", method.pattern);
  return text;
}

/// The result of one of the user's methods; none, and an error in the log, if it raises.
template <class... Arguments>
Object call_python_callback(const Object& problem_obj, const Method& method, ErrorLog& log,
                            Arguments... arguments) {
  try {
    handle_signals();  // The method may be compiled code.
    return problem_obj.attribute(method.name).call(tuple_of(to_python(arguments)...));
  } catch (const PythonError&) {
    const CaughtError error = take_error();
    const std::string origin = error.origin();
    log.error(fmt::format("velkin-py: {}(): {}{}", method.text, error.text(),
                          origin.empty() ? "" : ". " + origin));
    return {};
  }
}

/// Calls a method and hands its result to `store`, which says what came back if it cannot take it.
template <class Store, class... Arguments>
bool evaluate(const Object& problem_obj, const Method& method, ErrorLog& log, Store store,
              Arguments... arguments) {
  const HoldInterpreter lock;
  const Object result = call_python_callback(problem_obj, method, log, arguments...);
  if (!result) return false;
  const std::optional<std::string> refused = store(result);
  if (!refused) return true;
  log.error(fmt::format("velkin-py: {}() returned {}, expected {}", method.text, *refused,
                        expected_text(method, !refused->ends_with(" values"))));
  return false;
}

auto copy_result_into(std::span<double> buffer) {
  return [buffer](const Object& result) { return read_result(result, buffer); };
}

Dict intermediate_keywords(const IntermediateData& data) {
  Dict keywords;
  keywords.set("alg_mod", data.alg_mod);
  keywords.set("iter_count", data.iter_count);
  keywords.set("obj_value", data.obj_value);
  keywords.set("inf_pr", data.inf_pr);
  keywords.set("inf_du", data.inf_du);
  keywords.set("mu", data.mu);
  keywords.set("d_norm", data.d_norm);
  keywords.set("regularization_size", data.regularization_size);
  keywords.set("alpha_du", data.alpha_du);
  keywords.set("alpha_pr", data.alpha_pr);
  keywords.set("ls_trials", data.ls_trials);
  return keywords;
}

/// Equal entry by entry, where NaN equals NaN: a point that holds one is still the same point.
bool same_point(std::span<const double> x, std::span<const double> y) {
  return std::ranges::equal(
      x, y, [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); });
}

/// What a wrong signature raises: the method cannot take the keywords it is called with.
bool is_type_error(const CaughtError& error) {
  return PyErr_GivenExceptionMatches(error.type.get(), PyExc_TypeError) != 0;
}

}  // namespace

void ErrorLog::error(std::string message) {
  if (logged_.contains(message)) return;
  VELKIN_ERROR(logging::kPy, "{}", message);
  logged_.insert(std::move(message));
}

PyTnlp::PyTnlp(const ProblemDefinition& definition, InitialValues initial,
               std::optional<ScalingParameters> user_scaling)
    : definition_(definition),
      initial_(std::move(initial)),
      user_scaling_(std::move(user_scaling)) {
  const auto& [n, m, problem_obj, bounds, has_hessian, methods] = definition;
  const Dimension variables{n, "n"};
  if (m > 0)
    jacobian_ = call_structure_method(problem_obj, "jacobianstructure", {m, "m"}, variables);
  if (has_hessian) {
    hessian_ = call_structure_method(problem_obj, "hessianstructure", variables, variables);
    warn_of_mirrored_entries(hessian_);
  }
  warn_of_non_finite_start();
}

/// A start that is not a point makes every value there NaN too, so the start is named as the
/// cause, and no later value is.
void PyTnlp::warn_of_non_finite_start() {
  const std::vector<double>& x0 = initial_.x0;
  const auto bad = std::ranges::find_if(x0, [](double v) { return !std::isfinite(v); });
  if (bad == x0.end()) return;
  non_finite_reported_ = true;
  VELKIN_WARN(logging::kPy,
              "velkin-py: x0[{}] is {}: each entry of the starting point must be a finite number",
              bad - x0.begin(), python_text(*bad));
}

FinalSolution PyTnlp::take_solution() {
  return solution_ ? *std::exchange(solution_, std::nullopt)
                   : FinalSolution::zeros(*get_nlp_info());
}

std::optional<NlpInfo> PyTnlp::get_nlp_info() {
  return NlpInfo{.n = definition_.n,
                 .m = definition_.m,
                 .nnz_jac_g = static_cast<int>(jacobian_.rows.size()),
                 .nnz_h_lag = static_cast<int>(hessian_.rows.size())};
}

bool PyTnlp::get_bounds_info(std::span<double> x_l, std::span<double> x_u, std::span<double> g_l,
                             std::span<double> g_u) {
  copy_values(definition_.bounds.x_l, x_l);
  copy_values(definition_.bounds.x_u, x_u);
  copy_values(definition_.bounds.g_l, g_l);
  copy_values(definition_.bounds.g_u, g_u);
  return true;
}

bool PyTnlp::get_starting_point(const StartingPoint& start) {
  if (start.init_x) copy_values(initial_.x0, start.x);
  if (start.init_lambda && initial_.lambda0) copy_values(*initial_.lambda0, start.lambda);
  if (start.init_z && initial_.z_l0) copy_values(*initial_.z_l0, start.z_l);
  if (start.init_z && initial_.z_u0) copy_values(*initial_.z_u0, start.z_u);
  return true;
}

std::optional<double> PyTnlp::eval_f(std::span<const double> x, bool /*new_x*/) {
  std::optional<double> value;
  const auto store = [&](const Object& result) -> std::optional<std::string> {
    try {
      value = to_double(result);
      return std::nullopt;
    } catch (const PythonError&) {
      drop_error();
      return result.get() == Py_None ? "None" : "a " + result.type_name();
    }
  };
  const Method method{"objective", definition_.methods.objective};
  note_point(x);
  evaluate(definition_.problem_obj, method, log_, store, x);
  if (value) report_non_finite(method.text, x, std::span(&*value, 1), nullptr, true);
  return value;
}

bool PyTnlp::eval_grad_f(std::span<const double> x, bool /*new_x*/, std::span<double> gradient) {
  const Method method{"gradient", definition_.methods.gradient, gradient.size(), "n"};
  note_point(x);
  if (!evaluate(definition_.problem_obj, method, log_, copy_result_into(gradient), x)) return false;
  report_non_finite(method.text, x, gradient);
  return true;
}

bool PyTnlp::eval_g(std::span<const double> x, bool /*new_x*/, std::span<double> g) {
  if (g.empty()) return true;
  const Method method{"constraints", definition_.methods.constraints, g.size(), "m"};
  note_point(x);
  if (!evaluate(definition_.problem_obj, method, log_, copy_result_into(g), x)) return false;
  report_non_finite(method.text, x, g);
  return true;
}

bool PyTnlp::eval_jac_g(Structure structure) { return copy_pattern(jacobian_, structure); }

bool PyTnlp::eval_jac_g(std::span<const double> x, bool /*new_x*/, std::span<double> values) {
  if (values.empty()) return true;
  const Method method{"jacobian", definition_.methods.jacobian, values.size(), nullptr,
                      "jacobianstructure"};
  note_point(x);
  if (!evaluate(definition_.problem_obj, method, log_, copy_result_into(values), x)) return false;
  report_non_finite(method.text, x, values, &jacobian_);
  return true;
}

/// A problem without the methods refuses its structure, which tells the methods that it has none.
bool PyTnlp::eval_h(Structure structure) {
  return definition_.has_hessian && copy_pattern(hessian_, structure);
}

bool PyTnlp::eval_h(std::span<const double> x, bool /*new_x*/, std::span<const double> lambda,
                    bool /*new_lambda*/, std::span<double> values, double obj_factor) {
  // Without the methods the structure is empty, so there is no value to give.
  if (!definition_.has_hessian) return true;
  const Method method{"hessian", definition_.methods.hessian, values.size(), nullptr,
                      "hessianstructure"};
  note_point(x);
  if (!evaluate(definition_.problem_obj, method, log_, copy_result_into(values), x, lambda,
                obj_factor)) {
    return false;
  }
  report_non_finite(method.text, x, values, &hessian_);
  return true;
}

void PyTnlp::note_point(std::span<const double> x) {
  if (x.empty() || reported_) return;
  if (!reports_progress_ && !starting_points_.empty()) return;
  if (std::ranges::none_of(starting_points_, [&](const auto& p) { return same_point(p, x); }))
    starting_points_.emplace_back(x.begin(), x.end());
}

const char* PyTnlp::describe_point(std::span<const double> x) const {
  if (same_point(x, initial_.x0)) return "the starting point x0";
  // Before its first report the method has not left its start.
  const bool starting = !reported_ && reports_progress_;
  if (starting ||
      std::ranges::any_of(starting_points_, [&](const auto& p) { return same_point(p, x); })) {
    return "the starting point, x0 moved into its bounds";
  }
  return "a point after the start, not the starting point";
}

void PyTnlp::report_non_finite(const char* method, std::span<const double> x,
                               std::span<const double> values, const SparsityPattern* pattern,
                               bool one_number) {
  if (non_finite_reported_) return;
  const auto bad = std::ranges::find_if(values, [](double v) { return !std::isfinite(v); });
  if (bad == values.end()) return;
  non_finite_reported_ = true;

  const auto k = static_cast<std::size_t>(bad - values.begin());
  std::string entry = one_number ? "" : fmt::format(" at entry {}", k);
  if (pattern != nullptr) {
    entry += fmt::format(" (row {}, column {})", pattern->rows[k], pattern->cols[k]);
  }
  VELKIN_WARN(logging::kPy, "velkin-py: {}() returned {}{}, at {}", method, python_text(*bad),
              entry, describe_point(x));
}

void PyTnlp::check_interrupt() {
  // Taking the lock can mean waiting for another thread's whole time slice.
  constexpr double kSecondsBetweenChecks = 0.1;
  if (process_elapsed_seconds() < next_interrupt_check_) return;
  const HoldInterpreter lock;
  handle_signals();
  next_interrupt_check_ = process_elapsed_seconds() + kSecondsBetweenChecks;
}

bool PyTnlp::intermediate_callback(const IntermediateData& data) {
  reported_ = true;
  const HoldInterpreter lock;
  try {
    const Object method =
        definition_.problem_obj.optional_attribute(definition_.methods.intermediate);
    if (!method) return true;
    const Object result = method.call(tuple_of(), intermediate_keywords(data).object());
    return bool_value(result).value_or(true);
  } catch (const PythonError&) {
    // An ordinary exception is one of the callback's ways to stop the run; KeyboardInterrupt and
    // SystemExit end the solve and reach the caller, as they do from an evaluation. It may as well
    // be a fault, so the log says where it was raised. A TypeError that no Python code raised
    // is a signature that does not take the keywords.
    const CaughtError error = take_error();
    const std::string origin = error.origin();
    if (is_type_error(error) && origin.empty()) {
      log_.error(fmt::format(
          "velkin-py: intermediate(): {}; the solve stops. It is called with the keyword "
          "arguments alg_mod, iter_count, obj_value, inf_pr, inf_du, mu, d_norm, "
          "regularization_size, alpha_du, alpha_pr and ls_trials",
          error.text()));
    } else {
      log_.error(fmt::format("velkin-py: intermediate(): {}; the solve stops.{}", error.text(),
                             origin.empty() ? "" : " " + origin));
    }
    return false;
  }
}

}  // namespace velkin::py
