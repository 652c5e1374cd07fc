#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "py/layer/object.hpp"

namespace velkin::py {

/// Loads NumPy's C interface. Called once, before anything else here.
void import_numpy();

/// A one-dimensional NumPy array of `T` in the machine's byte order, with any stride.
/// `T` is `double`, or a signed integer of 8, 32 or 64 bits.
template <class T>
class Array {
 public:
  /// A new, contiguous array, uninitialised.
  explicit Array(std::size_t size);
  /// A new array that holds a copy.
  explicit Array(std::span<const T> values);

  /// The object itself, if it is such an array.
  static std::optional<Array> cast(const Object& object);

  [[nodiscard]] const Object& object() const { return object_; }
  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] bool is_contiguous() const;
  /// Contiguous and aligned, so that `values` may be used.
  [[nodiscard]] bool is_plain() const;

  /// The array's own memory. Python code can resize an array: none may run while this is in use.
  [[nodiscard]] std::span<T> values() const;

  /// Copies the `size()` entries.
  void copy_to(std::span<T> destination) const;

 private:
  explicit Array(Object object) : object_(std::move(object)) {}

  Object object_;
};

/// A NumPy array of any shape as a one-dimensional array of its entries in row-major order (a view
/// where it can be one, else a copy); any other object unchanged.
Object flattened(const Object& object);

/// The value of a Python bool or a NumPy boolean scalar; nothing for any other object.
std::optional<bool> bool_value(const Object& object);

}  // namespace velkin::py
