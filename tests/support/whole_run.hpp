/*
 * Sets up a problem's adapter, solve context and strategies on construction, so that a test can
 * alter them before `optimize` hands them to the algorithm.
 */
#pragma once

#include <memory>

#include "algorithm/runel_algorithm.hpp"
#include "linalg/flat.hpp"
#include "nlp/orig_runel_nlp.hpp"
#include "support/nlp_problems.hpp"
#include "tivak-adapter/tivak_factory.hpp"

namespace velkin::test {

/// An unscaled problem with all that the main loop needs, open to changes before `optimize`.
struct WholeRun {
  explicit WholeRun(ProblemDefinition problem, const AlgorithmOptions& options = {})
      : tnlp(make_tnlp(std::move(problem))),
        context(*OrigRunelNlp::create(*TNLPAdapter::create(tnlp)),
                AlgBuilder::build_aug_solver(options, tivak_factory())),
        strategies(AlgBuilder::build(options, context)),
        settings{.max_iter = options.max_iter, .print_iterations = false, .tnlp = tnlp.get()} {}

  // Strategies and settings are moved out here, so later changes to them no longer reach the run,
  // and a second call would find them moved-from.
  SolverReturn optimize() {
    algorithm.emplace(context, std::move(strategies), std::move(settings));
    return algorithm->optimize();
  }

  [[nodiscard]] RunelData& data() { return context.data(); }
  [[nodiscard]] Values x() { return read_flat(*data().curr->x); }

  // Initialised in this order: the context is built from `tnlp`, and the strategies from the
  // context.
  std::shared_ptr<LambdaTnlp> tnlp;
  SolveContext context;
  AlgComponents strategies;
  RunSettings settings;
  std::optional<RunelAlgorithm> algorithm;
};

}  // namespace velkin::test
