#include "py/layer/numpy.hpp"

// Only the C interface of NumPy 1.7 is used. A module built against NumPy 2 targets the oldest
// interface that its headers allow, so that it imports under NumPy 1 too; one built against NumPy 1
// serves only NumPy 1, from the version that it was built against on.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define NPY_TARGET_VERSION NPY_1_15_API_VERSION
#include <numpy/arrayobject.h>

#include <algorithm>
#include <cstring>

#include "common/error.hpp"
#include "py/layer/errors.hpp"

namespace velkin::py {
namespace {

template <class T>
constexpr int kTypeNumber = NPY_FLOAT64;
template <>
constexpr int kTypeNumber<std::int8_t> = NPY_INT8;
template <>
constexpr int kTypeNumber<std::int32_t> = NPY_INT32;
template <>
constexpr int kTypeNumber<std::int64_t> = NPY_INT64;

PyArrayObject* as_array(const Object& object) {
  return reinterpret_cast<PyArrayObject*>(object.get());
}

template <class T>
bool is_vector_of(PyArrayObject* array) {
  return PyArray_NDIM(array) == 1 && PyArray_TYPE(array) == kTypeNumber<T> &&
         PyArray_ISNOTSWAPPED(array);
}

}  // namespace

void import_numpy() { check(_import_array()); }

template <class T>
Array<T>::Array(std::size_t size) {
  auto length = static_cast<npy_intp>(size);
  object_ = Object::from_result(PyArray_SimpleNew(1, &length, kTypeNumber<T>));
}

template <class T>
Array<T>::Array(std::span<const T> values) : Array(values.size()) {
  std::copy(values.begin(), values.end(), this->values().begin());
}

template <class T>
std::optional<Array<T>> Array<T>::cast(const Object& object) {
  const bool matches = PyArray_Check(object.get()) && is_vector_of<T>(as_array(object));
  return matches ? std::optional(Array(object)) : std::nullopt;
}

template <class T>
std::size_t Array<T>::size() const {
  // Any Python code that has run since the cast may have changed the shape or the dtype in place.
  if (!is_vector_of<T>(as_array(object_))) {
    raise(PyExc_TypeError, "The given array was changed while it was in use");
  }
  return PyArray_DIM(as_array(object_), 0);
}

template <class T>
bool Array<T>::is_contiguous() const {
  return PyArray_IS_C_CONTIGUOUS(as_array(object_));
}

template <class T>
bool Array<T>::is_plain() const {
  return is_contiguous() && PyArray_ISALIGNED(as_array(object_));
}

template <class T>
std::span<T> Array<T>::values() const {
  require(is_plain(), "Array::values: the array is strided or misaligned");
  return {static_cast<T*>(PyArray_DATA(as_array(object_))), size()};
}

template <class T>
void Array<T>::copy_to(std::span<T> destination) const {
  require(destination.size() == size(), "Array::copy_to: the lengths differ");
  if (is_plain()) {
    std::ranges::copy(values(), destination.begin());
    return;
  }
  for (npy_intp i = 0; i < std::ssize(destination); ++i) {
    std::memcpy(&destination[i], PyArray_GETPTR1(as_array(object_), i), sizeof(T));
  }
}

template class Array<double>;
template class Array<std::int8_t>;
template class Array<std::int32_t>;
template class Array<std::int64_t>;

Object flattened(const Object& object) {
  if (!PyArray_Check(object.get()) || PyArray_NDIM(as_array(object)) == 1) return object;
  return Object::from_result(PyArray_Ravel(as_array(object), NPY_CORDER));
}

std::optional<bool> bool_value(const Object& object) {
  if (!PyBool_Check(object.get()) && !PyArray_IsScalar(object.get(), Bool)) return std::nullopt;
  const int truth = PyObject_IsTrue(object.get());
  check(truth);
  return truth != 0;
}

}  // namespace velkin::py
