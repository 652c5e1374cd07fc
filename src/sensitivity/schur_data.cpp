/*
 * Translates pinned constraints into rows of B, in the order of the pins and with duplicates kept,
 * and stops at the first pin that is no equality.
 */
#include "sensitivity/schur_data.hpp"

#include <fmt/core.h>

#include "nlp/nlp_scaling.hpp"
#include "nlp/runel_nlp.hpp"
#include "sensitivity/algorithm_backsolver.hpp"

namespace velkin {

Expected<IndexSchurData, std::string> IndexSchurData::from_pins(const PdSensBacksolver& backsolver,
                                                                std::span<const int> pins) {
  const RunelNlp& nlp = backsolver.context().nlp();
  IndexSchurData schur;
  for (const int pin : pins) {
    const std::optional<int> position = nlp.c_position(pin);
    if (!position) {
      return Unexpected{
          fmt::format("constraint {} is no equality, and only an equality can be pinned", pin)};
    }
    // Only equalities have a place in the Yc block, so the position within c is shifted by that
    // block's offset to index the flat vector.
    schur.rows.push_back({.index = backsolver.offset(Part::Yc) + *position,
                          .value = row_factor(nlp.c_scaling(), *position)});
  }
  return schur;
}

}  // namespace velkin
