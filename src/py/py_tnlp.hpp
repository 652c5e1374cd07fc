#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "nlp/tnlp.hpp"
#include "nlp/tnlp_adapter.hpp"
#include "py/conversions.hpp"
#include "py/layer/object.hpp"

namespace velkin::py {

/// The names of the user's methods that each solve calls again and again.
struct MethodNames {
  Object objective = interned("objective");
  Object gradient = interned("gradient");
  Object constraints = interned("constraints");
  Object jacobian = interned("jacobian");
  Object hessian = interned("hessian");
  Object intermediate = interned("intermediate");
};

/// What is fixed about a `Problem` from its construction on.
struct ProblemDefinition {
  int n = 0;
  int m = 0;
  Object problem_obj;
  NlpBounds bounds;
  bool has_hessian = false;
  MethodNames methods;
};

/// The starting point of one solve, with the multipliers that the caller gave.
struct InitialValues {
  std::vector<double> x0;
  std::optional<std::vector<double>> lambda0;
  std::optional<std::vector<double>> z_l0;
  std::optional<std::vector<double>> z_u0;
};

/// Logs each error once. A solve calls the user's methods again and again, and one fault in them
/// would otherwise fill the log with copies of its message.
class ErrorLog {
 public:
  void error(std::string message);

 private:
  std::set<std::string> logged_;
};

/// Presents the user's Python object to the solver, for one solve.
///
/// The solver may call it with or without the interpreter lock. An ordinary Python exception in a
/// callback makes that evaluation fail; any other is thrown as `PythonError` and ends the solve.
/// It owns no Python object, so it can be dropped anywhere and hides nothing from the collector.
class PyTnlp final : public TNLP {
 public:
  /// Asks the object for its sparsity structures, under the caller's interpreter lock, and raises
  /// whatever goes wrong with that. `definition` must outlive the bridge.
  PyTnlp(const ProblemDefinition& definition, InitialValues initial,
         std::optional<ScalingParameters> user_scaling);

  [[nodiscard]] const InitialValues& initial_values() const { return initial_; }
  /// Whether the method calls `intermediate_callback` once it has its starting point, as the
  /// interior-point method does and the SQP method does not.
  void set_reports_progress(bool reports) { reports_progress_ = reports; }
  /// Zeros if the solver ended before it had a point.
  [[nodiscard]] FinalSolution take_solution();

  std::optional<NlpInfo> get_nlp_info() override;
  bool get_bounds_info(std::span<double> x_l, std::span<double> x_u, std::span<double> g_l,
                       std::span<double> g_u) override;
  bool get_starting_point(const StartingPoint& start) override;
  std::optional<double> eval_f(std::span<const double> x, bool new_x) override;
  bool eval_grad_f(std::span<const double> x, bool new_x, std::span<double> gradient) override;
  bool eval_g(std::span<const double> x, bool new_x, std::span<double> g) override;
  bool eval_jac_g(Structure structure) override;
  bool eval_jac_g(std::span<const double> x, bool new_x, std::span<double> values) override;
  bool eval_h(Structure structure) override;
  bool eval_h(std::span<const double> x, bool new_x, std::span<const double> lambda,
              bool new_lambda, std::span<double> values, double obj_factor) override;
  void finalize_solution(const FinalSolution& solution) override { solution_ = solution; }
  std::optional<ScalingParameters> get_scaling_parameters() override { return user_scaling_; }
  void check_interrupt() override;
  bool intermediate_callback(const IntermediateData& data) override;

 private:
  /// Keeps the points at which the method starts: those it asks about before its first report, or
  /// the first one if it makes no reports.
  void note_point(std::span<const double> x);
  /// "the starting point x0", or where else `x` lies.
  [[nodiscard]] const char* describe_point(std::span<const double> x) const;
  void warn_of_non_finite_start();
  /// Logs the first value of a result that is not finite, once a solve: the solver stops or steps
  /// back from it, and would not say where it came from. `pattern` places an entry of a matrix;
  /// `one_number` is a result that has no entries.
  void report_non_finite(const char* method, std::span<const double> x,
                         std::span<const double> values, const SparsityPattern* pattern = nullptr,
                         bool one_number = false);

  const ProblemDefinition& definition_;
  InitialValues initial_;
  std::optional<ScalingParameters> user_scaling_;
  SparsityPattern jacobian_;
  SparsityPattern hessian_;
  std::optional<FinalSolution> solution_;
  ErrorLog log_;
  std::vector<std::vector<double>> starting_points_;
  bool reports_progress_ = true;
  bool reported_ = false;  ///< The method has reported its first iterate.
  bool non_finite_reported_ = false;
  double next_interrupt_check_ = 0.0;
};

}  // namespace velkin::py
