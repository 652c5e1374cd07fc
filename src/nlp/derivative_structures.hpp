#pragma once

#include <optional>
#include <vector>

#include "common/expected.hpp"
#include "common/solver_exception.hpp"
#include "nlp/tnlp.hpp"

namespace velkin {

/// The places of a sparse matrix's triplets, zero-based.
struct TripletPlaces {
  std::vector<int> rows;
  std::vector<int> cols;

  [[nodiscard]] int size() const { return static_cast<int>(rows.size()); }
};

/// The sparsity structures of a user's problem, with every index checked.
struct DerivativeStructures {
  /// An error of kind `InvalidTnlp` means a negative count or an index outside the problem. The
  /// only other error is a problem that refuses to give the structure of its Jacobian.
  static Expected<DerivativeStructures, SolverException> read(TNLP& tnlp, const NlpInfo& info);
  /// The Jacobian's alone, with the same errors.
  static Expected<TripletPlaces, SolverException> read_jacobian(TNLP& tnlp, const NlpInfo& info);

  TripletPlaces jacobian;
  std::optional<TripletPlaces> hessian;  ///< Absent if the problem refuses to give it.
};

}  // namespace velkin
