#pragma once

#include <functional>

namespace tivak {

/// Runs job(count − 1) … job(0) on the calling thread and the idle threads of its oneTBB arena. The
/// jobs should grow with their index, so that the last to be started are short.
///
/// A thread first takes the jobs that are congruent to its own index and then helps the others, so
/// that from one call to the next a job tends to find its data in the same core's cache. The caller
/// runs no unrelated task while it waits.
void share_out(int count, const std::function<void(int)>& job);

}  // namespace tivak
