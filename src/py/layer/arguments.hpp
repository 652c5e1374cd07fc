#pragma once

#include <array>
#include <string>
#include <tuple>

#include "py/layer/errors.hpp"
#include "py/layer/object.hpp"

namespace velkin::py {

/// One argument of a call. It holds no object when the caller left it out.
class Argument {
 public:
  Argument() = default;
  Argument(const char* name, Object object) : name_(name), object_(std::move(object)) {}

  [[nodiscard]] const char* name() const { return name_; }
  [[nodiscard]] const Object& object() const { return object_; }
  /// Passed, and not as None.
  [[nodiscard]] bool given() const { return object_ && object_.get() != Py_None; }

  /// Converts the argument. A TypeError or OverflowError is reworded to name it.
  template <class Convert>
  auto as(Convert convert) const {
    try {
      return convert(object_);
    } catch (const PythonError&) {
      rethrow_with_name();
    }
  }

  /// As above, with the value that stands for an argument left out.
  template <class Convert, class Value>
  Value as(Convert convert, Value fallback) const {
    return object_ ? as(convert) : fallback;
  }

 private:
  [[noreturn]] void rethrow_with_name() const;

  const char* name_ = "";
  Object object_;
};

/// The positional and keyword arguments of a call from Python.
class Call {
 public:
  Call(PyObject* positional, PyObject* keywords) : positional_(positional), keywords_(keywords) {}

  /// Matches the arguments with the parameters `names`, of which the first `required` must be
  /// passed: `const auto [x0, zl] = call.bind("solve", 1, "x0", "zl");`.
  template <class... Names>
  std::array<Argument, sizeof...(Names)> bind(const char* function, std::size_t required,
                                              Names... names) const {
    constexpr std::size_t kCount = sizeof...(Names);
    std::array<const char*, kCount + 1> parameters = {names..., nullptr};
    std::array<PyObject*, kCount> values = {};
    const std::string format = format_for(function, required, kCount);
    const auto parse = [&](auto&... value) {
      return PyArg_ParseTupleAndKeywords(positional_, keywords_, format.c_str(),
                                         const_cast<char**>(parameters.data()), &value...);
    };
    if (std::apply(parse, values) == 0) throw PythonError();

    std::array<Argument, kCount> arguments;
    for (std::size_t i = 0; i != kCount; ++i) {
      arguments[i] = Argument(parameters[i], Object::borrow(values[i]));
    }
    return arguments;
  }

 private:
  static std::string format_for(const char* function, std::size_t required, std::size_t count);

  PyObject* positional_;
  PyObject* keywords_;
};

}  // namespace velkin::py
