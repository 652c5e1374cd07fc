#pragma once

#include <fmt/core.h>

#include <string>

#include "common/thread_storage.hpp"
#include "py/layer/object.hpp"

namespace velkin::py {

/// Unwinds C++ frames while a Python exception is pending on this thread. It is no
/// `std::exception`, so that nothing between a callback and the binding takes it for its own.
class PythonError {};

/// Throws the pending error if a C API call returned a negative status.
inline void check(int status) {
  if (status < 0) throw PythonError();
}

/// Runs the Python handlers of signals that have arrived, and throws what they raise. Compiled code
/// that may go on for long has to call this, or Ctrl-C would wait for its end.
void handle_signals();

[[noreturn]] void raise_text(PyObject* type, std::string_view message);

/// Raises a Python exception of the given type with a formatted message.
template <class... Args>
[[noreturn]] void raise(PyObject* type, fmt::format_string<Args...> format, Args&&... args) {
  raise_text(type, fmt::format(format, std::forward<Args>(args)...));
}

/// Issues a `UserWarning`, which raises if the warning filters turn it into an error.
void warn(const std::string& message);

/// An ordinary exception, taken out of the interpreter.
struct CaughtError {
  Object type;
  std::string message;
  Object traceback;  ///< Null if no Python code ran between the raise and the catch.

  /// "TypeName: message".
  [[nodiscard]] std::string text() const;
  /// `File "model.py", line 12, in intermediate: raise ValueError("my bug")`, as a traceback ends:
  /// the line that raised. Empty without a traceback.
  [[nodiscard]] std::string origin() const;
};

/// Takes the pending exception. One that is no `Exception` (KeyboardInterrupt, SystemExit) is not
/// ours to handle: it stays pending, and is thrown on.
CaughtError take_error();

/// As `take_error`, for an exception whose text is of no interest.
void drop_error();

/// Runs a conversion, and turns an ordinary exception from it into `ValueError(describe(text))`.
template <class Convert, class Describe>
auto or_value_error(Convert convert, Describe describe) {
  try {
    return convert();
  } catch (const PythonError&) {
    raise_text(PyExc_ValueError, describe(take_error().text()));
  }
}

/// Makes the C++ exception that is being handled the pending Python exception.
void set_error_from_current_exception() noexcept;

/// The border between Python and C++: no exception crosses it.
template <class Body>
PyObject* guarded(Body body) noexcept {
  prepare_thread_for_exceptions();
  try {
    return to_python(body()).release();
  } catch (...) {
    set_error_from_current_exception();
    return nullptr;
  }
}

}  // namespace velkin::py
