#pragma once

#include <cstddef>
#include <span>

#include "linalg/dense_vector.hpp"

/// One pass over several vectors of the same layout, dense or compound, with no temporaries:
///
///     for_each_entry([mu](double& r, double s, double z) { r = s * z - mu; },
///                    overwrite(residual), slack, multiplier);
///
/// A plain vector is read. One that is written is wrapped in `overwrite` or `update`.
namespace velkin {

struct OverwrittenVector {
  Vector& vector;
};

struct UpdatedVector {
  Vector& vector;
};

/// Every entry is written and none is read, so `v` may be uninitialised. It must not also be passed
/// for reading: use `update` for that.
[[nodiscard]] inline OverwrittenVector overwrite(Vector& v) { return {v}; }

/// The entries are read and changed in place.
[[nodiscard]] inline UpdatedVector update(Vector& v) { return {v}; }

namespace detail {

inline const Vector& checked_operand(OverwrittenVector v) { return v.vector; }
inline const Vector& checked_operand(const Vector& v) {
  v.require_initialized();
  return v;
}
inline const Vector& checked_operand(UpdatedVector v) { return checked_operand(v.vector); }

inline std::span<const double> leaf_values(const Vector& v, std::size_t leaf) {
  return v.leaves()[leaf].values();
}
inline std::span<double> leaf_values(OverwrittenVector v, std::size_t leaf) {
  return v.vector.leaves_mut()[leaf].values_for_overwrite();
}
inline std::span<double> leaf_values(UpdatedVector v, std::size_t leaf) {
  return v.vector.leaves_mut()[leaf].values_mut();
}

}  // namespace detail

/// Calls `visit` for each contiguous piece, in order, with one span for each operand:
/// `std::span<const double>` for those read, `std::span<double>` for those written.
template <class Visit, class First, class... Rest>
void for_each_leaf(Visit&& visit, const First& first, const Rest&... rest) {
  const Vector& layout = detail::checked_operand(first);
  (layout.require_same_layout(detail::checked_operand(rest)), ...);
  const std::size_t n_leaves = layout.leaves().size();
  for (std::size_t leaf = 0; leaf < n_leaves; ++leaf) {
    visit(detail::leaf_values(first, leaf), detail::leaf_values(rest, leaf)...);
  }
}

/// Calls `visit` for each index, in order, with one entry of each operand: a `double` for those
/// read, a `double&` for those written.
template <class Visit, class... Operands>
void for_each_entry(Visit&& visit, const Operands&... operands) {
  for_each_leaf(
      [&visit](auto first, auto... rest) {
        for (std::size_t i = 0; i < first.size(); ++i) visit(first[i], rest[i]...);
      },
      operands...);
}

}  // namespace velkin
