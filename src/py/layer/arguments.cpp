/*
 * Rewords conversion errors to name the argument, and builds format strings for the call parser.
 */
#include "py/layer/arguments.hpp"

namespace velkin::py {

void Argument::rethrow_with_name() const {
  for (PyObject* type : {PyExc_TypeError, PyExc_OverflowError}) {
    if (PyErr_ExceptionMatches(type) != 0) {
      raise(type, "argument '{}': {}", name_, take_error().message);
    }
  }
  throw PythonError();
}

// For "solve", 1 and 3 this gives "O|OO:solve"; with nothing optional, no bar.
std::string Call::format_for(const char* function, std::size_t required, std::size_t count) {
  std::string format(count, 'O');
  if (required < count) format.insert(required, 1, '|');
  return format.append(1, ':').append(function);
}

}  // namespace velkin::py
