/*
 * Lets a test state a nonlinear program as plain data and lambdas and pass it to the solver
 * through the `TNLP` interface. The solver calls `LambdaTnlp`, which counts the evaluation, asks
 * the `ProblemDefinition` for the values and copies them into the solver's span through `deliver`.
 * A list of the wrong length makes `deliver` return false, which is how a lambda reports a failed
 * evaluation. The sparsity counts and the index pairs both come from `jac_triplets` and
 * `hessian_triplets`, so they agree as long as the definition is left alone.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/numeric.hpp"
#include "nlp/tnlp.hpp"

namespace velkin::test {

using Point = std::span<const double>;
using Values = std::vector<double>;
/// Zero-based (row, column) pairs.
using Triplets = std::vector<std::pair<int, int>>;

/// A problem written with lambdas. A function fails by returning the wrong number of values (the
/// objective: `std::nullopt`).
struct ProblemDefinition {
  Values x0{};
  Values x_l{};  ///< Empty: no lower bounds.
  Values x_u{};  ///< Empty: no upper bounds.
  Values g_l{};
  Values g_u{};
  std::function<std::optional<double>(Point x)> f{};
  std::function<Values(Point x)> grad_f{};
  std::function<Values(Point x)> g{};
  std::function<Values(Point x)> jac_g{};
  /// Absent: the problem has no Hessian.
  std::function<Values(Point x, Point lambda, double obj_factor)> hessian{};
  // The values of `jac_g` are matched to these pairs by position, so both lists need the same
  // order and length. A pair may occur more than once.
  std::optional<Triplets> jac_structure{};      ///< Absent: dense, row by row.
  std::optional<Triplets> hessian_structure{};  ///< Absent: the lower triangle, row by row.
  IndexStyle index_style = IndexStyle::ZeroBased;
  Values lambda0{};
  Values z_l0{};
  Values z_u0{};
  std::optional<ScalingParameters> scaling{};
  std::function<bool(const IntermediateData&)> intermediate{};

  // The sizes follow from `x0` and `g_l` alone. A definition therefore needs an `x0` of full
  // length, and a `g_u` of another length than `g_l` makes `get_bounds_info` return false.
  [[nodiscard]] int n() const { return static_cast<int>(x0.size()); }
  [[nodiscard]] int m() const { return static_cast<int>(g_l.size()); }
  // A vector that is not empty is indexed without a check, so it must hold n entries, with
  // infinities where a variable has no bound.
  [[nodiscard]] double lower(int i) const { return x_l.empty() ? -kInfinity : x_l[i]; }
  [[nodiscard]] double upper(int i) const { return x_u.empty() ? kInfinity : x_u[i]; }

  // With m = 2 and n = 4 the dense order is (0, 0) to (0, 3), then (1, 0) to (1, 3), so value 5 of
  // `jac_g` belongs to row 1, column 1.
  [[nodiscard]] Triplets jac_triplets() const {
    if (jac_structure) return *jac_structure;
    Triplets dense;
    for (int row = 0; row < m(); ++row) {
      for (int col = 0; col < n(); ++col) dense.emplace_back(row, col);
    }
    return dense;
  }

  [[nodiscard]] Triplets hessian_triplets() const {
    // Without a Hessian function the structure is ignored, so the solver is told of zero entries
    // and `eval_h` has nothing to compute.
    if (!hessian) return {};
    if (hessian_structure) return *hessian_structure;
    Triplets triangle;
    for (int row = 0; row < n(); ++row) {
      // Entry (row, col) lands at position row·(row + 1)/2 + col: (2, 1) is value 4, and n = 4
      // gives 10 values.
      for (int col = 0; col <= row; ++col) triangle.emplace_back(row, col);
    }
    return triangle;
  }
};

/// Presents a `ProblemDefinition` to the solver, and records what the solver does with it.
class LambdaTnlp : public TNLP {
 public:
  struct Calls {
    int f = 0;
    int grad_f = 0;
    int g = 0;
    int jac_g = 0;
    int hessian = 0;
    int finalize = 0;
  };

  explicit LambdaTnlp(ProblemDefinition definition) : problem(std::move(definition)) {}

  ProblemDefinition problem;
  Calls calls;
  std::optional<FinalSolution> solution;  ///< The last one handed back.

  std::optional<NlpInfo> get_nlp_info() override {
    return NlpInfo{problem.n(), problem.m(), static_cast<int>(problem.jac_triplets().size()),
                   static_cast<int>(problem.hessian_triplets().size()), problem.index_style};
  }

  bool get_bounds_info(std::span<double> x_l, std::span<double> x_u, std::span<double> g_l,
                       std::span<double> g_u) override {
    for (int i = 0; i < problem.n(); ++i) {
      x_l[i] = problem.lower(i);
      x_u[i] = problem.upper(i);
    }
    return deliver(problem.g_l, g_l) && deliver(problem.g_u, g_u);
  }

  bool get_starting_point(const StartingPoint& start) override {
    // The results for the multipliers are dropped: a list of the wrong length leaves the solver's
    // span as it was, and only `x0` can make this method return false.
    if (start.init_lambda) deliver(problem.lambda0, start.lambda);
    if (start.init_z) deliver(problem.z_l0, start.z_l);
    if (start.init_z) deliver(problem.z_u0, start.z_u);
    return !start.init_x || deliver(problem.x0, start.x);
  }

  std::optional<double> eval_f(Point x, bool /*new_x*/) override {
    ++calls.f;
    return problem.f(x);
  }

  bool eval_grad_f(Point x, bool /*new_x*/, std::span<double> gradient) override {
    ++calls.grad_f;
    return deliver(problem.grad_f(x), gradient);
  }

  bool eval_g(Point x, bool /*new_x*/, std::span<double> g) override {
    ++calls.g;
    // The empty span is tested first because an unconstrained problem may leave `g` unset, and
    // calling an empty `std::function` throws. The call is counted either way. `eval_jac_g` and
    // `eval_h` do the same.
    return g.empty() || deliver(problem.g(x), g);
  }

  bool eval_jac_g(Structure structure) override {
    return deliver(problem.jac_triplets(), structure);
  }

  bool eval_jac_g(Point x, bool /*new_x*/, std::span<double> values) override {
    ++calls.jac_g;
    return values.empty() || deliver(problem.jac_g(x), values);
  }

  bool eval_h(Structure structure) override {
    return deliver(problem.hessian_triplets(), structure);
  }

  bool eval_h(Point x, bool /*new_x*/, Point lambda, bool /*new_lambda*/, std::span<double> values,
              double obj_factor) override {
    ++calls.hessian;
    return values.empty() || deliver(problem.hessian(x, lambda, obj_factor), values);
  }

  void finalize_solution(const FinalSolution& final_solution) override {
    ++calls.finalize;
    solution = final_solution;
  }

  std::optional<ScalingParameters> get_scaling_parameters() override { return problem.scaling; }

  bool intermediate_callback(const IntermediateData& data) override {
    return !problem.intermediate || problem.intermediate(data);
  }

 private:
  static bool deliver(const Values& values, std::span<double> out) {
    // The length is checked before anything is written, so a refused list leaves `out` untouched.
    if (values.size() != out.size()) return false;
    std::copy(values.begin(), values.end(), out.begin());
    return true;
  }

  [[nodiscard]] bool deliver(const Triplets& triplets, Structure out) const {
    if (triplets.size() != out.rows.size()) return false;
    for (std::size_t t = 0; t < triplets.size(); ++t) {
      // Definitions stay zero-based whatever their `index_style`; the shift to the solver's
      // numbering happens only here.
      out.rows[t] = triplets[t].first + index_base(problem.index_style);
      out.cols[t] = triplets[t].second + index_base(problem.index_style);
    }
    return true;
  }
};

[[nodiscard]] inline std::shared_ptr<LambdaTnlp> make_tnlp(ProblemDefinition problem) {
  return std::make_shared<LambdaTnlp>(std::move(problem));
}

}  // namespace velkin::test
