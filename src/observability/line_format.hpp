#pragma once

// An event as one line of the log, with its line break.

#include <chrono>
#include <string>

#include "observability/dispatcher.hpp"
#include "observability/level_filter.hpp"

namespace velkin::logging {

/// The level, the target and the fields: ` INFO velkin::linsol: factored n=3`.
[[nodiscard]] std::string text_line(const Event& event, bool colour);

/// A JSON object with the keys timestamp, level, fields and target; within spans that the filter
/// admits also span (the innermost) and spans (from the root).
[[nodiscard]] std::string json_line(const Event& event, const LevelFilter& filter,
                                    std::chrono::system_clock::time_point time);

}  // namespace velkin::logging
