#pragma once

namespace velkin {

class RunelCalculatedQuantities;
struct RunelData;

/// Logs the norms of the search direction and of what it was computed from, block by block during
/// restoration, if `VELKIN_DBG_DELTA` is set.
void trace_direction(const RunelData& data, RunelCalculatedQuantities& cq);

}  // namespace velkin
