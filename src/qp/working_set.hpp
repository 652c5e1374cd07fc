#pragma once

#include <cstdint>
#include <vector>

namespace velkin {

/// Whether a variable's bound or a constraint row is treated as active, and at which side.
enum class WorkingSetStatus : std::int8_t {
  Inactive = 0,
  AtLower = 1,
  AtUpper = 2,
  Fixed = 3,     ///< A variable whose bounds coincide.
  Equality = 3,  ///< A row whose bounds coincide.
};

/// One status for each variable and each constraint row.
struct WorkingSet {
  WorkingSet() = default;
  /// Everything inactive.
  WorkingSet(std::size_t n, std::size_t m) : bounds(n), constraints(m) {}

  bool operator==(const WorkingSet&) const = default;

  std::vector<WorkingSetStatus> bounds;
  std::vector<WorkingSetStatus> constraints;
};

/// The QP solver and the SQP method take a bound of at least this magnitude for absent.
inline constexpr double kAbsentBound = 1e19;

}  // namespace velkin
