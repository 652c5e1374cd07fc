#pragma once

#include <string>

#include "qp/qp_error.hpp"

namespace velkin {

/// Why the SQP method could go no further: a QP without an answer, or data that do not fit.
class SqpError {
 public:
  [[nodiscard]] static SqpError qp_failure(const QpError& error) {
    return SqpError(fmt::format("QpFailure({})", to_string(error)));
  }
  [[nodiscard]] static SqpError dimension_mismatch(std::string_view message) {
    return SqpError(fmt::format("DimensionMismatch(\"{}\")", message));
  }

  /// The kind, with its details in parentheses.
  [[nodiscard]] const std::string& description() const { return description_; }

 private:
  explicit SqpError(std::string description) : description_(std::move(description)) {}

  std::string description_;
};

template <class T>
using SqpExpected = Expected<T, SqpError>;

}  // namespace velkin
