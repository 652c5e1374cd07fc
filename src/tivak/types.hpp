#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "common/expected.hpp"

namespace tivak {

using velkin::Unexpected;

/// The numbers of positive, negative and zero eigenvalues of a symmetric matrix.
struct Inertia {
  std::int64_t positive = 0;
  std::int64_t negative = 0;
  std::int64_t zero = 0;

  bool operator==(const Inertia&) const = default;

  Inertia& operator+=(const Inertia& other) {
    positive += other.positive;
    negative += other.negative;
    zero += other.zero;
    return *this;
  }
};

/// A pivot was numerically zero, and the settings ask to stop at such a pivot.
struct NumericallyRankDeficient {};

struct InvalidInput {
  std::string message;
};

struct DimensionMismatch {
  std::int64_t expected = 0;
  std::int64_t got = 0;
};

struct IoError {
  std::string message;
};

/// A solve was asked for while no factor is stored.
struct NoFactor {};

/// The matrix was declared quasi-definite, but elimination without pivoting broke down.
struct SqdContractViolated {
  std::int64_t column = 0;
  double pivot = 0.0;
};

/// More delayed columns reached a supernode than it may take, and the cascade break is off.
struct DelayBudgetExceeded {
  std::int64_t supernode = 0;
  std::int64_t required = 0;
  std::int64_t capacity = 0;
};

using TivakError = std::variant<NumericallyRankDeficient, InvalidInput, DimensionMismatch, IoError,
                                NoFactor, SqdContractViolated, DelayBudgetExceeded>;

/// A value or a `TivakError`: `return Unexpected{NoFactor{}};`.
template <class T>
using Result = velkin::Expected<T, TivakError>;

/// An `InvalidInput` with a formatted message, to be returned as a `Result`.
template <class... Args>
[[nodiscard, gnu::cold]] Unexpected<TivakError> invalid_input(
    fmt::format_string<const Args&...> format, const Args&... args) {
  return {InvalidInput{fmt::vformat(format, fmt::make_format_args(args...))}};
}

/// A factor is stored, and its inertia is that of the matrix.
struct Success {};

/// The matrix is singular, or so near it that the factor cannot tell its inertia. A factor is
/// stored unless a pivot was zero where the settings forbid it; its zero pivots are counted, and
/// the signs of the others are no proof.
struct Singular {};

/// A factor is stored, but its inertia is not the one that the caller expected.
struct WrongInertia {
  Inertia actual;
  Inertia expected;
};

struct FatalError {
  TivakError error;
};

using FactorStatus = std::variant<Success, Singular, WrongInertia, FatalError>;

/// The fill-reducing ordering.
enum class OrderingMethod : std::uint8_t {
  Amd,       ///< Approximate minimum degree.
  Amf,       ///< Approximate minimum fill.
  MetisND,   ///< Multilevel nested dissection.
  ScotchND,  ///< Nested dissection with vertex compression and halo refinement.
  KahipND,   ///< Nested dissection with max-flow refinement.
  Auto,      ///< Chosen by the order and the density of the matrix.
  AutoRace,  ///< The one with the least fill of `Amd` and the three dissections.
};

/// How the diagonal S is found with which S·A·S is factored in place of A.
enum class ScalingMethod : std::uint8_t {
  InfNorm,   ///< Every row gets the largest magnitude 1.
  Mc64,      ///< From the duals of a maximum-product matching.
  Identity,  ///< No scaling.
  External,  ///< Factors that the caller supplies.
  Auto,      ///< `InfNorm` or `Mc64`, by the look of the matrix.
};

/// The name of the enumerator.
[[nodiscard]] std::string_view to_string(OrderingMethod method);

/// Structural forms for traces: `Name { a: 1, b: 2 }` and `Name(payload)`.
[[nodiscard]] std::string to_string(const Inertia& inertia);
[[nodiscard]] std::string to_string(const TivakError& error);
[[nodiscard]] std::string to_string(const FactorStatus& status);

}  // namespace tivak
