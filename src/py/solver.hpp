#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "py/layer/access.hpp"
#include "py/layer/arguments.hpp"
#include "py/problem.hpp"
#include "sensitivity/solver.hpp"

namespace velkin::py {

/// The Python class `Solver`. What each method does is in docstrings.hpp.
class PySolver {
 public:
  static Object create_type();

  explicit PySolver(const Call& call);

  Object solve(const Call& call);
  [[nodiscard]] Object kkt_solve(const Call& call) const;
  [[nodiscard]] Object kkt_solve_many(const Call& call) const;
  [[nodiscard]] Object parametric_step(const Call& call) const;
  [[nodiscard]] Object reduced_hessian(const Call& call) const;

  [[nodiscard]] std::optional<std::size_t> kkt_dim() const;
  [[nodiscard]] Object block_dims() const;
  [[nodiscard]] bool converged() const { return sens_ && sens_->converged(); }

  /// Raises on any thread but the one that created the object.
  [[nodiscard]] Users& users() const;
  [[nodiscard]] const Object& referent() const { return problem_object_; }

 private:
  /// The solver of the last solve; raises in the name of `method` if there was none.
  [[nodiscard]] sensitivity::Solver& solved(const char* method) const;
  [[noreturn]] void raise_no_factor(const char* method) const;
  /// The value, or the error raised as Python's, with the reason why no factor is held.
  template <class T>
  auto value_or_raise(Expected<T, SensSolverError> result) const;

  Object problem_object_;
  const PyProblem* problem_;  ///< Inside `problem_object_`.
  /// Refers to the problem, so it is declared after it.
  std::unique_ptr<sensitivity::Solver> sens_;
  /// Why the last solve kept no factor, for the queries to say; empty if it kept one.
  std::string no_factor_reason_;
  std::uint64_t creating_thread_;
  mutable Users users_{"Solver"};
};

}  // namespace velkin::py
