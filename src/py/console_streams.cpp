#include "py/console_streams.hpp"

#include "py/layer/errors.hpp"
#include "py/layer/interpreter_lock.hpp"

namespace velkin::py {
namespace {

/// Writes as a descriptor would: a stream that refuses the text is ignored.
void write_to(const Object& stream, std::string_view text) {
  const HoldInterpreter lock;
  try {
    stream.attribute("write").call(tuple_of(text));
  } catch (const PythonError&) {
    // An interrupt is raised again where the solve next looks at the signals.
    if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt) != 0) PyErr_SetInterrupt();
    PyErr_Clear();
  }
}

std::function<void(std::string_view)> stream_unless_descriptor(const char* name, int descriptor) {
  const Object stream = Object::borrow(PySys_GetObject(name));
  if (!stream || stream.get() == Py_None) return {};
  try {
    if (to_int64(stream.attribute("fileno").call(tuple_of())) == descriptor) return {};
  } catch (const PythonError&) {
    drop_error();  // Such as io.UnsupportedOperation from a StringIO.
  }
  return [stream](std::string_view text) { write_to(stream, text); };
}

}  // namespace

ConsoleStreams interpreter_streams() {
  return {.out = stream_unless_descriptor("stdout", STDOUT_FILENO),
          .err = stream_unless_descriptor("stderr", STDERR_FILENO)};
}

}  // namespace velkin::py
