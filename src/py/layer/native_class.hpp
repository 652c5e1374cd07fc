#pragma once

#include <memory>
#include <type_traits>

#include "py/layer/access.hpp"
#include "py/layer/arguments.hpp"
#include "py/layer/errors.hpp"

namespace velkin::py {

/// An entry of a method table for a function that takes positional and keyword arguments.
inline PyMethodDef method_entry(const char* name, PyCFunctionWithKeywords function,
                                const char* doc) {
  // By way of void (*)(), the one function type that converts to any other without a warning.
  const auto generic = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
  return {name, generic, METH_VARARGS | METH_KEYWORDS, doc};
}

/// Makes the C++ class `T` a Python class. `T` offers
///
///   - a constructor from a `Call`;
///   - `Users& users() const`, which may raise to refuse the caller;
///   - `const Object& referent() const`, the one Python object that it keeps alive, for good.
///
/// Const methods and properties run with shared access, the other methods with exclusive access.
template <class T>
class NativeClass {
 public:
  /// Creates the type. The name and both tables, which end in an empty entry, must outlive it.
  static Object create_type(const char* name, const char* doc, PyMethodDef* methods,
                            PyGetSetDef* properties) {
    // No tp_clear, as for a tuple: the referent never changes, so every cycle also runs through
    // a mutable object, and the collector breaks it there.
    PyType_Slot slots[] = {{Py_tp_new, reinterpret_cast<void*>(construct)},
                           {Py_tp_dealloc, reinterpret_cast<void*>(destroy)},
                           {Py_tp_traverse, reinterpret_cast<void*>(traverse)},
                           {Py_tp_doc, const_cast<char*>(doc)},
                           {Py_tp_methods, methods},
                           {Py_tp_getset, properties},
                           {}};
    PyType_Spec description = {name, sizeof(Instance), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC,
                               slots};
    type_ = Object::from_result(PyType_FromSpec(&description)).release();
    return Object::borrow(type_);
  }

  /// The value inside an instance of the class or of a subclass; TypeError for any other object.
  static T* cast(const Object& object) {
    if (PyObject_TypeCheck(object.get(), reinterpret_cast<PyTypeObject*>(type_)) == 0) {
      raise(PyExc_TypeError, "expected {}, got {}",
            Object::borrow(type_).attribute("__name__").str(), object.type_name());
    }
    return &value(object.get());
  }

  /// For a member function that takes a `Call`, or nothing.
  template <auto kMethod>
  static PyMethodDef method(const char* name, const char* doc) {
    if constexpr (std::is_invocable_v<decltype(kMethod), T&>) {
      const auto function = [](PyObject* self, PyObject*) { return invoke<kMethod>(self); };
      return {name, function, METH_NOARGS, doc};
    } else {
      const auto function = [](PyObject* self, PyObject* positional, PyObject* keywords) {
        return invoke<kMethod>(self, Call(positional, keywords));
      };
      return method_entry(name, function, doc);
    }
  }

  template <auto kGetter>
  static PyGetSetDef property(const char* name, const char* doc) {
    return {name, [](PyObject* self, void*) { return invoke<kGetter>(self); }, nullptr, doc,
            nullptr};
  }

 private:
  struct Contents {
    explicit Contents(const Call& call) : value(call) { last_owner = tuple_of(value.referent()); }

    /// Outlives `value`. The interpreter limits the recursion with which it releases tuples, so a
    /// long chain of instances cannot overflow the stack.
    Object last_owner;
    T value;
  };

  struct Instance {
    PyObject header;
    Contents* contents;  ///< Owned; the interpreter runs no constructor or destructor on this.
  };

  static Contents*& contents(PyObject* self) { return reinterpret_cast<Instance*>(self)->contents; }

  /// Python code can replace `__new__`, and so make an instance that has no contents.
  static T& value(PyObject* self) {
    if (contents(self) == nullptr) raise(PyExc_TypeError, "the object was never constructed");
    return contents(self)->value;
  }

  template <auto kMethod, class... Arguments>
  static PyObject* invoke(PyObject* self, const Arguments&... arguments) {
    using Method = decltype(kMethod);
    constexpr bool kIsConst = std::is_invocable_v<Method, const T&, const Arguments&...>;
    return guarded([&] {
      T& target = value(self);
      const std::conditional_t<kIsConst, SharedAccess, ExclusiveAccess> access(target.users());
      if constexpr (std::is_void_v<std::invoke_result_t<Method, T&, const Arguments&...>>) {
        (target.*kMethod)(arguments...);
        return Object::none();
      } else {
        return (target.*kMethod)(arguments...);
      }
    });
  }

  static PyObject* construct(PyTypeObject* type, PyObject* positional, PyObject* keywords) {
    return guarded([&] {
      auto constructed = std::make_unique<Contents>(Call(positional, keywords));
      Object self = Object::from_result(PyType_GenericAlloc(type, 0));
      contents(self.get()) = constructed.release();
      return self;
    });
  }

  static void destroy(PyObject* self) {
    PyObject_GC_UnTrack(self);
    const Object type = Object::steal(reinterpret_cast<PyObject*>(Py_TYPE(self)));
    const std::unique_ptr<Contents> owned(contents(self));
    PyObject_GC_Del(self);
  }

  static int traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    if (contents(self) == nullptr) return 0;
    Py_VISIT(contents(self)->last_owner.get());
    Py_VISIT(contents(self)->value.referent().get());
    return 0;
  }

  /// Never released: static destructors run after the interpreter has gone.
  static inline PyObject* type_ = nullptr;
};

}  // namespace velkin::py
