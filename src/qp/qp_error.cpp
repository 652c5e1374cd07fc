/*
 * Formats a QP error as its kind and quoted message; the kind's number indexes the name table, so
 * both must keep the same order.
 */
#include "qp/qp_error.hpp"

#include <string_view>

namespace velkin {

std::string to_string(const QpError& error) {
  constexpr std::string_view kNames[] = {"DimensionMismatch", "InvertedBounds",
                                         "WarmStartDimensionMismatch", "LinearSolverFailure",
                                         "UnsupportedFeature"};
  return fmt::format("{}(\"{}\")", kNames[static_cast<int>(error.kind)], error.message);
}

}  // namespace velkin
