#pragma once

#include <Python.h>
#include <unistd.h>

#include <utility>

namespace velkin::py {

/// Calls a C API function that may wait for the interpreter lock or run Python code.
///
/// Once the interpreter is shutting down, it ends a daemon thread that asks for the lock by
/// unwinding its stack. Our destructors would then touch Python objects without the lock, so such
/// a thread is parked here until the process exits.
template <class Function, class... Arguments>
auto enter_interpreter(Function* function, Arguments... arguments) noexcept {
  try {
    return function(arguments...);
  } catch (...) {
    while (true) pause();
  }
}

namespace detail {
/// The state of this thread for as long as it has given up the lock; null while it holds the lock.
inline thread_local PyThreadState* suspended_thread = nullptr;

inline void release_lock() { suspended_thread = PyEval_SaveThread(); }

/// Not by PyGILState_Ensure, which crashes once the interpreter has shut down.
inline void take_lock() {
  enter_interpreter(PyEval_RestoreThread, std::exchange(suspended_thread, nullptr));
}
}  // namespace detail

/// Lets other Python threads run.
class ReleaseInterpreter {
 public:
  ReleaseInterpreter() { detail::release_lock(); }
  ReleaseInterpreter(const ReleaseInterpreter&) = delete;
  ReleaseInterpreter& operator=(const ReleaseInterpreter&) = delete;
  ~ReleaseInterpreter() { detail::take_lock(); }
};

/// Holds the interpreter lock on a thread that was called from Python, within a
/// `ReleaseInterpreter` or not.
class HoldInterpreter {
 public:
  HoldInterpreter() {
    if (was_released_) detail::take_lock();
  }
  HoldInterpreter(const HoldInterpreter&) = delete;
  HoldInterpreter& operator=(const HoldInterpreter&) = delete;
  ~HoldInterpreter() {
    if (was_released_) detail::release_lock();
  }

 private:
  bool was_released_ = detail::suspended_thread != nullptr;
};

}  // namespace velkin::py
