#pragma once

#include <array>
#include <cstddef>

#include "algorithm/iterates_vector.hpp"

namespace velkin {

/// One of the four kinds of bound. With P its expansion matrix and b its bounds (both offered by
/// `RunelCalculatedQuantities`), the slack is sign·(Pᵀ·primal − b), and the family contributes
/// −sign·P·multiplier to the gradient of the Lagrangian.
struct BoundFamily {
  std::size_t index;  ///< Position in `kBoundFamilies` and in a `PerBoundFamily`.
  Part primal;        ///< What is bounded: x or s.
  Part multiplier;
  double sign;  ///< +1 for lower bounds, −1 for upper bounds.
};

inline constexpr BoundFamily kXLower{0, Part::X, Part::Zl, 1.0};
inline constexpr BoundFamily kXUpper{1, Part::X, Part::Zu, -1.0};
inline constexpr BoundFamily kSLower{2, Part::S, Part::Vl, 1.0};
inline constexpr BoundFamily kSUpper{3, Part::S, Part::Vu, -1.0};

inline constexpr std::array kBoundFamilies = {kXLower, kXUpper, kSLower, kSUpper};

template <class T>
using PerBoundFamily = std::array<T, kBoundFamilies.size()>;

/// The lower and the upper family of x or of s.
[[nodiscard]] constexpr std::array<BoundFamily, 2> bound_families_of(Part primal) {
  return primal == Part::X ? std::array{kXLower, kXUpper} : std::array{kSLower, kSUpper};
}

}  // namespace velkin
