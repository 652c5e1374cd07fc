/*
 * Builds the state of one run around a problem and sizes its first iterate from the problem's
 * dimensions and bounds.
 */
#include "algorithm/solve_context.hpp"

#include <utility>

#include "algorithm/kkt/pd_full_space_solver.hpp"
#include "linsol/aug_system_solver.hpp"
#include "nlp/runel_nlp.hpp"

namespace velkin {

// cq_ is built from data_ and *nlp_, so the class must declare both before it.
SolveContext::SolveContext(std::shared_ptr<RunelNlp> nlp,
                           std::unique_ptr<AugSystemSolver> aug_solver)
    : nlp_(std::move(nlp)),
      cq_(data_, *nlp_),
      pd_solver_(std::make_unique<PdFullSpaceSolver>(std::move(aug_solver))) {
  IterateParts<int> dims{};
  dims.x = nlp_->n_x();
  dims.y_c = nlp_->n_c();
  dims.s = dims.y_d = nlp_->n_d();
  for (const BoundFamily& family : kBoundFamilies) {
    dims[family.multiplier] = cq_.bounds(family).dim();
  }
  data_.curr = IteratesVector::uninitialized(dims);
}

// Defined here because the unique_ptr needs the complete PdFullSpaceSolver to delete it.
SolveContext::~SolveContext() = default;

AugSystemSolver& SolveContext::aug_solver() { return pd_solver_->aug_solver(); }

}  // namespace velkin
