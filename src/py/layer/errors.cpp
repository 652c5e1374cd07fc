/*
 * Moves errors between the interpreter's pending exception and C++ unwinding. Raising sets the
 * pending exception first and then throws an empty PythonError, so a handler finds the details in
 * the interpreter, not in the C++ object. Code that absorbs such an error calls take_error or
 * drop_error, so that no stale exception is left behind. At the border,
 * set_error_from_current_exception turns other C++ exceptions into pending Python ones.
 */
#include "py/layer/errors.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "py/layer/interpreter_lock.hpp"

namespace velkin::py {
namespace {

void pass_on_unless_ordinary() {
  if (PyErr_ExceptionMatches(PyExc_Exception) == 0) throw PythonError();
}

/// The folders of Python's own library and of installed packages, where no code of the user lies.
const std::vector<std::string>& library_folders() {
  // Built on the first call and then reused; if an interrupt leaves the lambda by a throw, the
  // next call builds it again.
  static const std::vector<std::string> folders = [] {
    std::vector<std::string> found;
    try {
      const Object paths =
          Object::from_result(enter_interpreter(PyImport_ImportModule, "sysconfig"))
              .attribute("get_paths")
              .call(tuple_of());
      for (const char* key : {"stdlib", "platstdlib", "purelib", "platlib"}) {
        // A missing key gives null without a pending error.
        const Object path = Object::borrow(PyDict_GetItemString(paths.get(), key));
        // The closing slash keeps "/usr/lib/python3" from matching a file under
        // "/usr/lib/python3-extra/".
        if (path) found.push_back(path.str() + "/");
      }
      // Where a distribution's own packages lie, as /usr/lib/python3/dist-packages on Debian.
      const Object site = Object::from_result(enter_interpreter(PyImport_ImportModule, "site"));
      Iterator packages(site.attribute("getsitepackages").call(tuple_of()));
      while (const Object path = packages.next()) found.push_back(path.str() + "/");
      found.push_back(site.attribute("getusersitepackages").call(tuple_of()).str() + "/");
    } catch (const PythonError&) {
      // The folders found before the failure still count.
      drop_error();
    }
    return found;
  }();
  return folders;
}

/// Code that Python or a package brings, frozen modules ("<frozen importlib._bootstrap>") among
/// it. Code typed at the prompt ("<stdin>") or given to exec ("<string>") is the user's own.
bool is_library_code(const std::string& file) {
  return file.starts_with("<frozen ") ||
         std::ranges::any_of(library_folders(),
                             [&](const std::string& folder) { return file.starts_with(folder); });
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
    // The innermost frame of the user's own code; the innermost of all if there is none, as when
    // the user's method is itself a library's function.
    Object innermost;
    Object users;
    // The chain runs from the outermost frame inwards, so the last assignment wins: when model.py
    // calls into an installed package that raises, innermost ends in the package and users at
    // model.py.
    for (Object frame = traceback; frame.get() != Py_None; frame = frame.attribute("tb_next")) {
      innermost = frame;
      const std::string file =
          frame.attribute("tb_frame").attribute("f_code").attribute("co_filename").str();
      if (!is_library_code(file)) users = frame;
    }
    const Object& chosen = users ? users : innermost;
    const Object line = chosen.attribute("tb_lineno");
    const Object code = chosen.attribute("tb_frame").attribute("f_code");
    const Object file = code.attribute("co_filename");
    std::string text = fmt::format(R"(File "{}", line {}, in {})", file.str(), to_int64(line),
                                   code.attribute("co_name").str());
    const Object linecache =
        Object::from_result(enter_interpreter(PyImport_ImportModule, "linecache"));
    // getline gives an empty string when it cannot find the source; the location then stands
    // alone.
    const std::string source = linecache.attribute("getline")
                                   .call(tuple_of(file, line))
                                   .attribute("strip")
                                   .call(tuple_of())
                                   .str();
    if (!source.empty()) text += ": " + source;
    return text;
  } catch (const PythonError&) {
    // Failing to describe an error must not replace it, so the origin is just left empty.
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
  // The fetched value may still be null or a bare argument; normalizing makes it an exception
  // instance, whose str() is the message.
  enter_interpreter(PyErr_NormalizeException, &type, &value, &traceback);
  const Object exception = Object::steal(value);
  // The placeholder message stays only if str() below raises an ordinary exception.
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
    // Rethrows so that the handlers can sort by type; outside a catch block this would terminate
    // the program.
    throw;
  } catch (const PythonError&) {
    // Already pending.
  } catch (const std::bad_alloc&) {
    // This case and length_error must precede std::exception, their base, or both would end as
    // RuntimeError.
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
