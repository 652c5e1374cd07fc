#pragma once

#include <cstdint>
#include <string>

#include "common/expected.hpp"

namespace velkin {

/// Why a QP could not be solved.
struct QpError {
  enum class Kind : std::uint8_t {
    DimensionMismatch,
    InvertedBounds,
    WarmStartDimensionMismatch,
    LinearSolverFailure,
    UnsupportedFeature,  ///< Reserved for callers.
  };

  Kind kind;
  std::string message;
  /// A KKT matrix was singular or had the wrong inertia: a shift or another working set may help.
  bool inertia_failure = false;
};

/// The kind and the message, as in `InvertedBounds("variable 0: xl = 2 > xu = 1")`.
[[nodiscard]] std::string to_string(const QpError& error);

template <class T>
using QpExpected = Expected<T, QpError>;

[[nodiscard]] inline Unexpected<QpError> qp_failure(QpError::Kind kind, std::string message) {
  return {{kind, std::move(message)}};
}

}  // namespace velkin
