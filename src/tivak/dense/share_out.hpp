#pragma once

#include <functional>
#include <memory>

namespace tivak {

/// Runs job(count − 1) … job(0) on the calling thread and the idle threads of its oneTBB arena. The
/// jobs should grow with their index, so that the last to be started are short.
///
/// A thread first takes the jobs that are congruent to its own index and then helps the others, so
/// that from one call to the next a job tends to find its data in the same core's cache. The caller
/// runs no unrelated task while it waits.
void share_out(int count, const std::function<void(int)>& job);

/// Jobs that the idle threads of the calling thread's oneTBB arena do while it goes on with other
/// work. The caller must wait for them with `finish`, or let the destructor wait, inside the same
/// `tbb::this_task_arena::isolate` in which it started them: otherwise, while it waits, it could
/// take an unrelated task that uses its workspace.
class Offload {
 public:
  Offload();
  Offload(const Offload&) = delete;
  Offload& operator=(const Offload&) = delete;
  ~Offload();

  /// Starts job(0) … job(count − 1) and returns. The first `ordered` are started in order, and
  /// can be waited for; the others are shared out as `share_out` does, with job(ordered + i) in
  /// the place of its job(i): the longest first, and each on the thread that its residue names
  /// if that thread is free. The previous jobs must have been finished.
  void start(int ordered, int count, std::function<void(int)> job);

  /// Returns once job(0) … job(last) are done, which are among the ordered ones. It does those
  /// that no other thread has started.
  void wait_for(int last);

  /// Does the jobs that no other thread has started, and waits for the rest.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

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
