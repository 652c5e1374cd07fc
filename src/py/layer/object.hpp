#pragma once

#include <Python.h>

#include <concepts>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace velkin::py {

/// An owned reference to a Python object, or none. Used only under the interpreter lock.
class Object {
 public:
  Object() = default;
  Object(const Object& other) : pointer_(other.pointer_) { Py_XINCREF(pointer_); }
  Object(Object&& other) noexcept : pointer_(other.release()) {}
  Object& operator=(Object other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~Object();

  /// Takes over the result of a C API call. A null result throws the error that the call raised.
  static Object from_result(PyObject* result);
  /// Takes over a reference that may be null.
  static Object steal(PyObject* pointer) { return Object(pointer); }
  static Object borrow(PyObject* pointer) {
    Py_XINCREF(pointer);
    return Object(pointer);
  }
  static Object none() { return borrow(Py_None); }

  [[nodiscard]] PyObject* get() const { return pointer_; }
  [[nodiscard]] PyObject* release() { return std::exchange(pointer_, nullptr); }
  explicit operator bool() const { return pointer_ != nullptr; }

  [[nodiscard]] Object attribute(const char* name) const;
  [[nodiscard]] Object attribute(const Object& name) const;
  /// The attribute, or none when the lookup raises AttributeError.
  [[nodiscard]] Object optional_attribute(const char* name) const;
  [[nodiscard]] Object optional_attribute(const Object& name) const;

  /// Calls the object with a tuple of positional arguments, and a dict of keywords.
  Object call(const Object& arguments, const Object& keywords) const;
  Object call(const Object& arguments) const { return call(arguments, Object()); }

  /// The `__name__` of the object's type.
  [[nodiscard]] std::string type_name() const;
  /// `str(object)` in UTF-8.
  [[nodiscard]] std::string str() const;

 private:
  explicit Object(PyObject* pointer) : pointer_(pointer) {}

  PyObject* pointer_ = nullptr;
};

/// The interned Python string of `name`. Making one costs about as much as a lookup by it, so a
/// name that is looked up again and again is made once.
[[nodiscard]] Object interned(const char* name);

/// Walks over any iterable: `while (Object item = iterator.next())`.
class Iterator {
 public:
  explicit Iterator(const Object& iterable);
  [[nodiscard]] Object next();

 private:
  Object iterator_;
};

// From C++ to Python.

inline Object to_python(Object value) { return value; }
inline Object to_python(std::same_as<bool> auto value) {
  return Object::borrow(value ? Py_True : Py_False);
}
inline Object to_python(int value) { return Object::from_result(PyLong_FromLong(value)); }
inline Object to_python(std::size_t value) { return Object::from_result(PyLong_FromSize_t(value)); }
inline Object to_python(double value) { return Object::from_result(PyFloat_FromDouble(value)); }
Object to_python(std::string_view text);
/// A new float64 NumPy array that holds a copy.
Object to_python(std::span<const double> values);

/// None, or the value.
template <class T>
Object to_python(const std::optional<T>& value) {
  return value ? to_python(*value) : Object::none();
}

template <class... Items>
Object tuple_of(Items&&... items) {
  return Object::from_result(
      PyTuple_Pack(sizeof...(items), to_python(std::forward<Items>(items)).get()...));
}

template <class Range>
Object list_of(const Range& items) {
  Object list = Object::from_result(PyList_New(std::ssize(items)));
  for (Py_ssize_t i = 0; const auto& item : items) {
    PyList_SetItem(list.get(), i++, to_python(item).release());
  }
  return list;
}

/// A new dict with str keys, filled in order.
class Dict {
 public:
  Dict() : dict_(Object::from_result(PyDict_New())) {}

  template <class Value>
  void set(const char* key, Value&& value) {
    set_object(key, to_python(std::forward<Value>(value)));
  }

  [[nodiscard]] const Object& object() const { return dict_; }

 private:
  void set_object(const char* key, const Object& value);

  Object dict_;
};

// From Python to C++. Each throws Python's own error for an object of the wrong kind.

/// By the float protocol.
double to_double(const Object& object);
/// By the index protocol.
long long to_int64(const Object& object);
/// By the index protocol; a negative value is an OverflowError.
std::size_t to_size(const Object& object);
/// The UTF-8 form of a str.
std::string to_string(const Object& object);

}  // namespace velkin::py
