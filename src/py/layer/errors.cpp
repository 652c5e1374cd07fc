#include "py/layer/errors.hpp"

#include <new>
#include <stdexcept>

#include "py/layer/interpreter_lock.hpp"

namespace velkin::py {
namespace {

void pass_on_unless_ordinary() {
  if (PyErr_ExceptionMatches(PyExc_Exception) == 0) throw PythonError();
}

}  // namespace

void handle_signals() { check(enter_interpreter(PyErr_CheckSignals)); }

void raise_text(PyObject* type, std::string_view message) {
  PyErr_SetObject(type, to_python(message).get());
  throw PythonError();
}

void warn(const std::string& message) {
  check(PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1));
}

std::string CaughtError::text() const {
  return fmt::format("{}: {}", type.attribute("__name__").str(), message);
}

std::string CaughtError::origin() const {
  if (!traceback || traceback.get() == Py_None) return {};
  try {
    Object innermost = traceback;
    for (Object next = innermost.attribute("tb_next"); next.get() != Py_None;
         next = next.attribute("tb_next")) {
      innermost = next;
    }
    const Object line = innermost.attribute("tb_lineno");
    const Object code = innermost.attribute("tb_frame").attribute("f_code");
    const Object file = code.attribute("co_filename");
    std::string text = fmt::format(R"(File "{}", line {}, in {})", file.str(), to_int64(line),
                                   code.attribute("co_name").str());
    const Object linecache =
        Object::from_result(enter_interpreter(PyImport_ImportModule, "linecache"));
    const std::string source = linecache.attribute("getline")
                                   .call(tuple_of(file, line))
                                   .attribute("strip")
                                   .call(tuple_of())
                                   .str();
    if (!source.empty()) text += ": " + source;
    return text;
  } catch (const PythonError&) {
    drop_error();
    return {};
  }
}

CaughtError take_error() {
  pass_on_unless_ordinary();
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  enter_interpreter(PyErr_NormalizeException, &type, &value, &traceback);
  const Object exception = Object::steal(value);
  CaughtError error{Object::steal(type), "<exception str() failed>", Object::steal(traceback)};
  try {
    error.message = exception.str();
  } catch (const PythonError&) {
    drop_error();
  }
  return error;
}

void drop_error() {
  pass_on_unless_ordinary();
  enter_interpreter(PyErr_Clear);
}

void set_error_from_current_exception() noexcept {
  try {
    throw;
  } catch (const PythonError&) {
    // Already pending.
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::length_error& error) {
    PyErr_SetString(PyExc_MemoryError, error.what());
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown internal error");
  }
}

}  // namespace velkin::py
