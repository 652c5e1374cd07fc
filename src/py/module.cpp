/*
 * Sets up the Python extension module _velkin on import: PyInit__velkin runs create_module, which
 * puts two classes, a function and a version string on a new module object. Logging and NumPy are
 * set up first, before the classes are created. Calls from Python enter the C++ code here through
 * guarded.
 */
#include "observability/log_setup.hpp"
#include "py/classify.hpp"
#include "py/docstrings.hpp"
#include "py/layer/native_class.hpp"
#include "py/layer/numpy.hpp"
#include "py/problem.hpp"
#include "py/solver.hpp"

namespace velkin::py {
namespace {

PyObject* call_classify(PyObject* /*module*/, PyObject* positional, PyObject* keywords) {
  return guarded([&] { return classify_working_set(Call(positional, keywords)); });
}

Object create_module() {
  // Static, like the table of functions, because Python keeps pointers into both after this
  // function returns.
  static PyModuleDef definition = {PyModuleDef_HEAD_INIT,
                                   "_velkin",
                                   doc::kModule,
                                   -1,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
  static PyMethodDef functions[] = {
      method_entry("classify_working_set", call_classify, doc::kClassifyWorkingSet), {}};

  init_logging();
  import_numpy();
  Object module = Object::from_result(PyModule_Create(&definition));
  // The module takes its own reference, so the temporary may release the type.
  check(PyObject_SetAttrString(module.get(), "Problem", PyProblem::create_type().get()));
  check(PyObject_SetAttrString(module.get(), "Solver", PySolver::create_type().get()));
  check(PyModule_AddFunctions(module.get(), functions));
  check(PyModule_AddStringConstant(module.get(), "__version__", VELKIN_VERSION));
  return module;
}

}  // namespace
}  // namespace velkin::py

// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): Python's choice.
PyMODINIT_FUNC PyInit__velkin() { return velkin::py::guarded(velkin::py::create_module); }
