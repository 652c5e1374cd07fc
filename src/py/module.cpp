#include <Python.h>

PyMODINIT_FUNC PyInit__velkin() {
  static PyModuleDef definition = {
      PyModuleDef_HEAD_INIT, "_velkin", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};
  PyObject* module = PyModule_Create(&definition);
  if (module != nullptr && PyModule_AddStringConstant(module, "__version__", VELKIN_VERSION) < 0) {
    Py_CLEAR(module);
  }
  return module;
}
