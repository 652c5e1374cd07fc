#pragma once

#include <Python.h>
#include <unistd.h>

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

/// Holds the interpreter lock, whether or not this thread held it before.
class HoldInterpreter {
 public:
  HoldInterpreter() : state_(enter_interpreter(PyGILState_Ensure)) {}
  HoldInterpreter(const HoldInterpreter&) = delete;
  HoldInterpreter& operator=(const HoldInterpreter&) = delete;
  ~HoldInterpreter() { PyGILState_Release(state_); }

 private:
  PyGILState_STATE state_;
};

/// Lets other Python threads run.
class ReleaseInterpreter {
 public:
  ReleaseInterpreter() : thread_(PyEval_SaveThread()) {}
  ReleaseInterpreter(const ReleaseInterpreter&) = delete;
  ReleaseInterpreter& operator=(const ReleaseInterpreter&) = delete;
  ~ReleaseInterpreter() { enter_interpreter(PyEval_RestoreThread, thread_); }

 private:
  PyThreadState* thread_;
};

}  // namespace velkin::py
