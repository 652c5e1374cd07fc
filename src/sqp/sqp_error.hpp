#pragma once

#include <string>

#include "qp/qp_error.hpp"

namespace velkin {

/// Why the SQP method has no point to show.
class SqpError {
 public:
  [[nodiscard]] static SqpError qp_failure(const QpError& error) {
    return SqpError(fmt::format("QpFailure({})", to_string(error)));
  }
  /// The QP of an iteration had no answer, so that the method has no step to take.
  [[nodiscard]] static SqpError step_failure(const QpError& error) {
    SqpError failure = qp_failure(error);
    failure.in_step_ = true;
    return failure;
  }
  [[nodiscard]] static SqpError dimension_mismatch(std::string_view message) {
    return SqpError(fmt::format("DimensionMismatch(\"{}\")", message));
  }

  /// The kind, with its details in parentheses.
  [[nodiscard]] const std::string& description() const { return description_; }
  /// Whether the error comes from the QP of an iteration, and not from what the solve was given.
  [[nodiscard]] bool in_step() const { return in_step_; }

 private:
  explicit SqpError(std::string description) : description_(std::move(description)) {}

  std::string description_;
  bool in_step_ = false;
};

template <class T>
using SqpExpected = Expected<T, SqpError>;

}  // namespace velkin
