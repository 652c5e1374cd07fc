/*
 * Brings a WholeRun to its first iterate without calling optimize(), so that a test can run single
 * strategies on a known state. The constructor prepares barrier, iterate and Hessian in that
 * order, and the accessors then work on the same shared data. The free functions flatten an
 * iterate for comparison and supply a one-variable problem.
 */
#pragma once

#include <memory>
#include <utility>

#include "common/error.hpp"
#include "linalg/dense_vector.hpp"
#include "support/whole_run.hpp"

namespace velkin::test {

/// A run at its starting point, whose strategies a test calls one by one.
struct StartedRun : WholeRun {
  explicit StartedRun(ProblemDefinition problem, const AlgorithmOptions& options = {})
      : WholeRun(std::move(problem), options) {
    strategies.mu_update->initialize(data());
    require(
        strategies.iterate_initializer->set_initial_iterates(data(), cq(), context.aug_solver()),
        "no starting point");
    // The Hessian belongs to the current iterate, so it can be computed only now.
    update_hessian();
  }

  [[nodiscard]] RunelCalculatedQuantities& cq() { return context.cq(); }
  [[nodiscard]] PdSearchDirCalc& directions() { return *strategies.search_dir_calc; }
  [[nodiscard]] Values get(Part part) { return read_flat(*(*data().curr)[part]); }

  // Puts a new vector in place of the part. The Hessian is not recomputed, so call
  // update_hessian() after changing a part it depends on.
  void set(Part part, const Values& values) {
    (*data().curr)[part] = std::make_shared<DenseVector>(DenseVector::from_values(values));
  }
  void update_hessian() { strategies.hessian_updater->update_hessian(data(), cq()); }
};

/// The eight parts, one after the other.
template <class Iterate>
[[nodiscard]] Values stacked(const Iterate& iterate) {
  Values all;
  for (const Part part : kParts) {
    for (const double value : read_flat(*iterate[part])) all.push_back(value);
  }
  return all;
}

/// min ½·(x − centre)² from x0, with an optional lower bound.
[[nodiscard]] inline ProblemDefinition parabola(double x0, double centre = 0.0,
                                                double lower = -kInfinity) {
  ProblemDefinition p;
  p.x0 = {x0};
  // The default of -∞ leaves x unbounded.
  p.x_l = {lower};
  p.f = [centre](Point x) { return 0.5 * (x[0] - centre) * (x[0] - centre); };
  p.grad_f = [centre](Point x) { return Values{x[0] - centre}; };
  p.hessian = [](Point, Point, double s) { return Values{s}; };
  return p;
}

}  // namespace velkin::test
