#pragma once

#include <memory>
#include <optional>

#include "application/runel_application.hpp"
#include "py/layer/arguments.hpp"
#include "py/pending_options.hpp"
#include "py/py_tnlp.hpp"

namespace velkin::py {

/// The arguments that every solving method takes.
struct StartArguments {
  const Argument& x0;
  const Argument& lagrange;
  const Argument& zl;
  const Argument& zu;
};

/// What one solve runs on: a fresh application with the options applied, and the user's problem.
struct SolveSession {
  RunelApplication application;
  std::shared_ptr<PyTnlp> tnlp;
};

/// Raises the first fault in the arguments, the sparsity structures or the options.
SolveSession build_solve_session(const ProblemDefinition& definition, const PendingOptions& options,
                                 const std::optional<ScalingParameters>& user_scaling,
                                 const StartArguments& start);

/// For a solve that is to keep its factor: warns, in the name of `caller`, that the SQP method
/// keeps none, and so `loss`.
void warn_if_no_factor_is_kept(const RunelApplication& application, std::string_view caller,
                               std::string_view loss);

/// The `(x, info)` that a solving method returns, while it may still add keys of its own.
struct SolveResult {
  SolveResult(ApplicationReturnStatus status, const SolveStatistics& statistics,
              const FinalSolution& solution);

  [[nodiscard]] Object to_tuple() const { return tuple_of(x, info.object()); }

  Object x;
  Dict info;
};

}  // namespace velkin::py
