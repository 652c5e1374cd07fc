#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qp/working_set.hpp"

namespace velkin {

enum class QpStatus : std::uint8_t {
  Optimal,
  Infeasible,  ///< The elastic mode's minimiser violates a row.
  Unbounded,   ///< Even after every shift of the Hessian that was allowed.
  MaxIter,
  NumericalError,  ///< A step overflowed.
  /// A KKT point of the problem with H + hessian_shift·I in place of H, which has none of its own
  /// or none that the solver found.
  Convexified,
};

[[nodiscard]] constexpr std::string_view to_string(QpStatus status) {
  constexpr std::string_view kNames[] = {"optimal",  "infeasible",      "unbounded",
                                         "max-iter", "numerical-error", "convexified"};
  return kNames[static_cast<int>(status)];
}

/// The end of a QP solve. At an optimum, H·x + g + Aᵀ·lambda − z = 0, and a convexified answer
/// has H + hessian_shift·I in place of H.
struct QpResult {
  QpStatus status = QpStatus::Optimal;
  std::vector<double> x;
  std::vector<double> lambda;  ///< Negative at a row's lower bound, positive at its upper one.
  std::vector<double> z;       ///< Positive at a variable's lower bound, negative at its upper one.
  WorkingSet working_set;
  double objective = 0.0;      ///< Of the problem as it was given.
  double hessian_shift = 0.0;  ///< The multiple of I added to H for this answer.
  bool elastic = false;        ///< Whether the result comes from the elastic mode.

  int working_set_changes = 0;
  int factorizations = 0;  ///< The successful ones.
  int schur_updates = 0;
  std::chrono::nanoseconds elapsed{};
};

}  // namespace velkin
