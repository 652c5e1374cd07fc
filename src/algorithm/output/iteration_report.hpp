#pragma once

// What the main loop tells the outside world at the start of an iteration. The step sizes and
// markers in it are those of the step that led to the current iterate.

#include <string_view>

namespace velkin {

class RunelCalculatedQuantities;
struct RunelData;

/// Prints a row of the iteration table in its colour, below the header at every tenth iteration.
void print_iteration_row(const RunelData& data, std::string_view row);

/// Emits the structured event of the iteration, if the log is JSON or a capture is active.
void emit_iteration_event(const RunelData& data, RunelCalculatedQuantities& cq);

}  // namespace velkin
