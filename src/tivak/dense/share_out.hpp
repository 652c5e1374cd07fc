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

/// Calls `body` for the parts 0 … count − 1, which shrink with their index and are each worth some
/// microseconds. With `parallel` they are shared out if there are enough of them.
template <class Body>
void for_each_part(int count, bool parallel, const Body& body) {
  constexpr int kMinSharedParts = 8;
  if (parallel && count >= kMinSharedParts) {
    share_out(count, [&body, count](int job) { body(count - 1 - job); });
  } else {
    for (int part = 0; part < count; ++part) body(part);
  }
}

}  // namespace tivak
