#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/expected.hpp"

namespace velkin {

class PdSensBacksolver;

/// One row of the matrix B of the sensitivity formulas: a multiple of a unit row.
struct SchurRow {
  std::size_t index;  ///< The pinned constraint's place in a flat KKT vector.
  double value;       ///< Its scaling factor, which takes a change of p to the internal space.
};

/// The matrix B, with one row for each pinned equality g_i(x) = p_i.
struct IndexSchurData {
  /// `pins` count in the user's constraints. Nothing, and why, if one of them is no equality.
  [[nodiscard]] static Expected<IndexSchurData, std::string> from_pins(
      const PdSensBacksolver& backsolver, std::span<const int> pins);

  std::vector<SchurRow> rows;
};

}  // namespace velkin
