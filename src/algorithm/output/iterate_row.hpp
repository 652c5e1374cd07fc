#pragma once

namespace velkin {

class Diagnostics;
class RunelCalculatedQuantities;
struct RunelData;

namespace iterate_dump {

/// Appends a JSON object that describes the current iterate to the sink's iterates.jsonl, if one is
/// due. "slack" there means the residuals c and d − s; "active_mask" has one bit for each, set when
/// it is within mu of zero, lowest bit first and in Base64. A failure is logged as a warning.
void write_row(Diagnostics& sink, const RunelData& data, RunelCalculatedQuantities& cq);

}  // namespace iterate_dump
}  // namespace velkin
