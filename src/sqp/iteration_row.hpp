#pragma once

#include "sqp/measures.hpp"

namespace velkin {

/// Prints one row of the SQP method's iteration table on the standard output, under a header
/// every ten rows: the iterate's objective, its optimality measures and the seconds since the
/// solve began.
void print_sqp_row(int iteration, double objective, const KktMeasures& measures, double seconds);

}  // namespace velkin
