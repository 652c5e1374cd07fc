#pragma once

#include "linalg/dense_vector.hpp"

namespace velkin {

class RunelNlp;
struct IteratesVector;

/// The outer problem's constraints, without relaxation, at an iterate of the restoration problem.
struct OuterResiduals {
  OuterResiduals(RunelNlp& orig_nlp, const IteratesVector& resto_iterate);

  /// The max-norm of both; NaN if an entry is.
  [[nodiscard]] double violation() const;

  DenseVector c;
  DenseVector d_minus_s;
};

/// How the outer problem fares at an iterate of the restoration problem.
struct OuterMeasures {
  [[nodiscard]] static OuterMeasures at(RunelNlp& orig_nlp, const IteratesVector& resto_iterate);

  /// The outer run could not go on from a point where this is false.
  [[nodiscard]] bool finite() const;

  double violation;  ///< In the max-norm.
  double objective;  ///< Scaled, without barrier terms.
};

}  // namespace velkin
