/*
 * Wraps C API calls so that a failure surfaces as a thrown PythonError with the Python exception
 * still pending. New references pass through from_result into an Object, which releases them
 * however the scope is left. Operations such as attribute lookup, which may run Python code, go
 * through enter_interpreter.
 */
#include "py/layer/object.hpp"

#include "py/layer/errors.hpp"
#include "py/layer/interpreter_lock.hpp"
#include "py/layer/numpy.hpp"

namespace velkin::py {
namespace {

/// Converters report an error by a result of -1, which is a legal result too.
template <class Number>
Number checked_number(Number result) {
  // For to_size the cast makes -1 the largest size_t, the error value of PyLong_AsSize_t. A
  // genuine -1 has no pending error and is returned, so no earlier error may be left pending here.
  if (result == static_cast<Number>(-1) && PyErr_Occurred() != nullptr) throw PythonError();
  return result;
}

Object to_index(const Object& object) {
  // Rejects a float such as 2.0 with a TypeError instead of truncating it.
  return Object::from_result(enter_interpreter(PyNumber_Index, object.get()));
}

}  // namespace

/// The interpreter caches the lookups of interned names.
Object interned(const char* name) { return Object::from_result(PyUnicode_InternFromString(name)); }

// Py_DecRef accepts null, as after a move; dropping the last reference may run a finalizer.
Object::~Object() { enter_interpreter(Py_DecRef, pointer_); }

Object Object::from_result(PyObject* result) {
  if (result == nullptr) throw PythonError();
  return Object(result);
}

Object Object::attribute(const char* name) const { return attribute(interned(name)); }

Object Object::attribute(const Object& name) const {
  return from_result(enter_interpreter(PyObject_GetAttr, pointer_, name.get()));
}

Object Object::optional_attribute(const char* name) const {
  return optional_attribute(interned(name));
}

Object Object::optional_attribute(const Object& name) const {
  PyObject* result = enter_interpreter(PyObject_GetAttr, pointer_, name.get());
  // Any error but AttributeError reaches from_result as null and is thrown.
  if (result != nullptr || PyErr_ExceptionMatches(PyExc_AttributeError) == 0) {
    return from_result(result);
  }
  enter_interpreter(PyErr_Clear);
  return {};
}

Object Object::call(const Object& arguments, const Object& keywords) const {
  // Null keywords stand for a call without any.
  return from_result(enter_interpreter(PyObject_Call, pointer_, arguments.get(), keywords.get()));
}

std::string Object::type_name() const {
  return from_result(PyObject_Type(pointer_)).attribute("__name__").str();
}

std::string Object::str() const {
  return to_string(from_result(enter_interpreter(PyObject_Str, pointer_)));
}

Iterator::Iterator(const Object& iterable)
    : iterator_(Object::from_result(enter_interpreter(PyObject_GetIter, iterable.get()))) {}

Object Iterator::next() {
  handle_signals();  // The iterable may be endless.
  Object item = Object::steal(enter_interpreter(PyIter_Next, iterator_.get()));
  // Null means either the end or a failure; only the pending exception tells them apart.
  if (!item && PyErr_Occurred() != nullptr) throw PythonError();
  return item;
}

Object to_python(std::string_view text) {
  // Invalid bytes become U+FFFD instead of raising.
  return Object::from_result(PyUnicode_DecodeUTF8(text.data(), std::ssize(text), "replace"));
}

Object to_python(std::span<const double> values) { return Array<double>(values).object(); }

void Dict::set_object(const char* key, const Object& value) {
  check(PyDict_SetItemString(dict_.get(), key, value.get()));
}

double to_double(const Object& object) {
  return checked_number(enter_interpreter(PyFloat_AsDouble, object.get()));
}

long long to_int64(const Object& object) {
  return checked_number(PyLong_AsLongLong(to_index(object).get()));
}

std::size_t to_size(const Object& object) {
  return checked_number(PyLong_AsSize_t(to_index(object).get()));
}

std::string to_string(const Object& object) {
  if (!PyUnicode_Check(object.get())) {
    raise(PyExc_TypeError, "expected str, got {}", object.type_name());
  }
  // A lone surrogate has no UTF-8 form and raises here.
  const Object bytes = Object::from_result(PyUnicode_AsUTF8String(object.get()));
  // The explicit length keeps text that follows an embedded null character.
  return {PyBytes_AsString(bytes.get()), static_cast<std::size_t>(PyBytes_Size(bytes.get()))};
}

}  // namespace velkin::py
