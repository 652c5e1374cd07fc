/*
 * Formats one line of the SQP iteration table and prints it, preceded by the header when the
 * iteration number is a multiple of ten.
 */
#include "sqp/iteration_row.hpp"

#include <fmt/format.h>

#include "common/number_format.hpp"
#include "observability/console.hpp"

namespace velkin {
namespace {

constexpr int kRowsPerHeader = 10;
// The column widths 4, 14, 8, 8, 8 and 8 must agree with the format string of the row.
constexpr std::string_view kHeader = "iter      objective   inf_pr   inf_du    compl  time(s)\n";

}  // namespace

void print_sqp_row(int iteration, double objective, const KktMeasures& measures, double seconds) {
  const std::string row =
      fmt::format("{:>4} {:>14} {:>8} {:>8} {:>8} {:>8.1f}\n", iteration, format_sci(7, objective),
                  format_sci(2, measures.primal), format_sci(2, measures.dual),
                  format_sci(2, measures.complementarity), seconds);
  print_to_stdout(iteration % kRowsPerHeader == 0 ? std::string(kHeader) + row : row);
}

}  // namespace velkin
