/*
 * Turns Python objects into the vectors, index lists and working sets that the binding uses, and
 * working sets back into arrays. Functions that read numbers first try a NumPy array of the wanted
 * type, copied in one step, and otherwise convert item by item. Length and range are checked after
 * that, and a fault is raised as a Python exception; `read_result` returns its complaint as text,
 * for what callbacks hand back. Indices and status codes stay 64-bit until their range is known,
 * so that narrowing cannot change a value.
 */
#include "py/conversions.hpp"

#include <algorithm>
#include <cmath>

#include "common/large_vector.hpp"

namespace velkin::py {
namespace {

/// How many items too many are counted before an iterable is taken to be endless.
constexpr std::size_t kMaxSurplusItems = std::size_t{1} << 20;

// A str passes `PySequence_Check`, as a sequence of one-character strings, so it has to be refused
// first. Sets and generators fail the second test.
void require_sequence(const Object& object) {
  if (PyUnicode_Check(object.get())) raise(PyExc_TypeError, "Can't extract `str` to `Vec`");
  if (PySequence_Check(object.get()) == 0) {
    raise(PyExc_TypeError, "expected a sequence, got {}", object.type_name());
  }
}

template <class T>
std::vector<T> copy_of(const Array<T>& array) {
  // The vector gets its full size before the copy, since `copy_to` writes into existing elements.
  std::vector<T> values = filled_large(array.size(), T{});
  array.copy_to(values);
  return values;
}

// The length is not known beforehand, so the vector grows with the iteration. An item that fails
// to convert raises, and the items read so far are dropped.
template <class T, class Convert>
std::vector<T> convert_items(const Object& iterable, Convert convert) {
  std::vector<T> values;
  Iterator iterator(iterable);
  while (const Object item = iterator.next()) values.push_back(convert(item));
  return values;
}

/// "3", or "more than 1048578" for an iterable that seems to have no end.
std::string count_text(std::size_t count, std::size_t expected) {
  // `read_numbers` stops at exactly this sum, so equality marks a count that was cut off: for 2
  // expected numbers, 2 + 1048576 = 1048578.
  if (count == expected + kMaxSurplusItems) return fmt::format("more than {}", count);
  return fmt::format("{}", count);
}

/// Writes the numbers of `object`, of any shape, into `destination` and returns how many it holds,
/// counting no further than `kMaxSurplusItems` beyond the destination's size. Raises what the
/// iteration or the conversion of an item raises.
std::size_t read_numbers(const Object& object, std::span<double> destination) {
  const Object flat = flattened(object);
  if (const auto array = Array<double>::cast(flat)) {
    // An array of another size leaves the destination untouched; the returned size tells the
    // caller that nothing was copied.
    if (array->size() == destination.size()) array->copy_to(destination);
    return array->size();
  }
  const std::size_t expected = destination.size();
  std::size_t count = 0;
  Iterator iterator(flat);
  while (const Object item = iterator.next()) {
    // Tested after an item has been fetched and before it is converted, so reaching this break
    // means that there was at least one item more than counted.
    if (count == expected + kMaxSurplusItems) break;
    const double value = to_double(item);
    // Surplus items are converted and counted but not stored, which keeps the write inside the
    // span. With too few items, the tail of the destination keeps its old content.
    if (count < expected) destination[count] = value;
    ++count;
  }
  return count;
}

/// "None", "a float", or "a list with an item that is no number (TypeError: ...)".
std::string describe_unreadable(const Object& object, const CaughtError& error) {
  if (object.get() == Py_None) return "None";
  // Its rows are matrices again, of which nothing useful can be said.
  const Object type = Object::borrow(reinterpret_cast<PyObject*>(Py_TYPE(object.get())));
  // A prefix test, because the classes live in submodules of scipy.sparse.
  if (type.attribute("__module__").str().starts_with("scipy.sparse")) {
    return fmt::format("a scipy.sparse {}", object.type_name());
  }
  // Asking for an iterator again tells an object that cannot be iterated from one with a bad item.
  // The failed attempt sets a new Python error, which must be dropped, as the caller reports by
  // text.
  if (!Object::steal(PyObject_GetIter(object.get()))) {
    drop_error();
    return fmt::format("a {}", object.type_name());
  }
  return fmt::format("a {} with an item that is no number ({})", object.type_name(), error.text());
}

// Checks length, then range, but returns 64-bit values; `to_statuses` does the narrowing. The two
// ranges give different messages: 128 is refused here as outside int8, while 4 passes and is
// refused there.
std::vector<std::int64_t> extract_int8_vector(const Object& object, std::size_t length,
                                              std::string_view name) {
  auto values = or_value_error([&] { return to_integer_sequence(object); },
                               [&](const std::string& error) {
                                 return fmt::format("{}: cannot extract integers: {}", name, error);
                               });
  if (values.size() != length) {
    raise(PyExc_ValueError, "{}: length {} != expected {}", name, values.size(), length);
  }
  for (std::size_t i = 0; i < length; ++i) {
    if (!std::in_range<std::int8_t>(values[i])) {
      raise(PyExc_ValueError, "{}[{}] = {} outside int8 range", name, i, values[i]);
    }
  }
  return values;
}

std::vector<WorkingSetStatus> to_statuses(std::span<const std::int64_t> values,
                                          std::string_view name) {
  std::vector<WorkingSetStatus> statuses(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Fixed is the highest status, 3. The test must precede the cast, or a number that is no
    // status would enter the working set.
    if (values[i] < 0 || values[i] > static_cast<int>(WorkingSetStatus::Fixed)) {
      raise(PyExc_ValueError, "working_set {}[{}] = {} not in 0..=3", name, i, values[i]);
    }
    statuses[i] = static_cast<WorkingSetStatus>(values[i]);
  }
  return statuses;
}

// The reverse of `to_statuses`: each status becomes its number, written straight into the new
// array's storage.
Object to_int8_array(std::span<const WorkingSetStatus> statuses) {
  const Array<std::int8_t> array(statuses.size());
  std::ranges::transform(statuses, array.values().begin(),
                         [](WorkingSetStatus status) { return static_cast<std::int8_t>(status); });
  return array.object();
}

// Index arrays of 64 or 32 bits are copied whole, the latter widened without loss; anything else
// is converted item by item.
std::vector<std::int64_t> extract_int_sequence(const Object& object, std::string_view name) {
  const Object flat = flattened(object);
  if (const auto array = Array<std::int64_t>::cast(flat)) return copy_of(*array);
  if (const auto array = Array<std::int32_t>::cast(flat)) {
    const std::vector<std::int32_t> narrow = copy_of(*array);
    return {narrow.begin(), narrow.end()};
  }
  const auto describe = [&](const std::string& error) {
    return fmt::format("{}: expected int sequence ({})", name, error);
  };
  // Only the conversion of an item is wrapped to give a ValueError with the name. An error from
  // the iteration itself keeps its own type.
  return convert_items<std::int64_t>(flat, [&](const Object& item) {
    return or_value_error([&] { return to_int64(item); }, describe);
  });
}

// Indices are zero-based: with a count of 3, 0 to 2 pass and 3 is reported as out of range [0, 3).
// The first bad index raises, with its position k.
std::vector<int> checked_indices(std::span<const std::int64_t> indices, Dimension dimension,
                                 std::string_view method, std::string_view name) {
  const int count = dimension.count;
  for (std::size_t k = 0; k < indices.size(); ++k) {
    if (indices[k] < 0 || indices[k] >= count) {
      // With no room at all, the index is not what is wrong.
      const std::string empty =
          count > 0 ? std::string()
                    : fmt::format(
                          ": the problem has {} = 0, and a solve needs at least one "
                          "variable",
                          dimension.symbol);
      raise(PyExc_ValueError, "{}: {}[{}] = {} out of range [0, {}){}", method, name, k, indices[k],
            count, empty);
    }
  }
  // The assignment narrows 64 to 32 bits without loss, as each index is now known to lie below an
  // int. Reserving first means that it needs no further allocation.
  std::vector<int> narrow;
  reserve_large(narrow, indices.size());
  narrow.assign(indices.begin(), indices.end());
  return narrow;
}

Object item_of(const Object& sequence, Py_ssize_t index) {
  return Object::from_result(PySequence_GetItem(sequence.get(), index));
}

// Finds out by creating an iterator and discarding it, which takes no item from a generator. The
// error of a failed attempt is cleared, so that it does not linger into later Python calls.
bool is_iterable(const Object& object) {
  if (Object::steal(PyObject_GetIter(object.get()))) return true;
  drop_error();
  return false;
}

/// A list of (row, col) pairs, the other way to write a structure, which is not this one.
bool holds_pairs(const Object& sequence, Py_ssize_t size) {
  // An empty sequence has no item 0, and asking for it would raise an IndexError in place of the
  // caller's message.
  if (size == 0) return false;
  const Object first = item_of(sequence, 0);
  return (PyTuple_Check(first.get()) || PyList_Check(first.get())) &&
         PySequence_Size(first.get()) == 2;
}

}  // namespace

// An object that cannot be iterated gives a TypeError and a wrong count a ValueError; a bad item
// raises whatever its conversion raises. After a fault the destination may be partly overwritten.
void read_vector(const Object& object, std::span<double> destination, std::string_view name) {
  // Tested up front so that a lone number gets a helpful message: 0 where 3 are expected yields
  // "got int 0; np.full(3, 0) gives one value at every entry".
  if (!is_iterable(flattened(object))) {
    const std::size_t size = destination.size();
    const bool number = PyNumber_Check(object.get()) != 0;
    raise(PyExc_TypeError, "{}: expected {} number{}, a sequence or a 1-D array, got {}{}", name,
          size, size == 1 ? "" : "s",
          object.get() == Py_None ? "None" : object.type_name() + " " + object.str(),
          number
              ? fmt::format("; np.full({}, {}) gives one value at every entry", size, object.str())
              : "");
  }
  const std::size_t count = read_numbers(object, destination);
  if (count != destination.size()) {
    raise(PyExc_ValueError, "{}: expected length {}, got {}", name, destination.size(),
          count_text(count, destination.size()));
  }
}

// The destination holds a full result only if nothing is returned; otherwise its leading entries
// may already be overwritten.
std::optional<std::string> read_result(const Object& result, std::span<double> destination) {
  std::size_t count = 0;
  try {
    count = read_numbers(result, destination);
  } catch (const PythonError&) {
    // `take_error` fetches the pending Python error before the object is examined, since
    // `describe_unreadable` makes Python calls of its own.
    return describe_unreadable(result, take_error());
  }
  if (count == destination.size()) return std::nullopt;
  return fmt::format("{} values", count_text(count, destination.size()));
}

// The length must not be negative, as it becomes an unsigned size.
std::vector<double> extract_f64_vector(const Object& object, int length, std::string_view name) {
  std::vector<double> values(length);
  read_vector(object, values, name);
  return values;
}

// An absent argument stays distinct from one given as zeros, so the caller can choose its own
// default.
std::optional<std::vector<double>> optional_vector(const Argument& argument, int length) {
  if (!argument.given()) return std::nullopt;
  return extract_f64_vector(argument.object(), length, argument.name());
}

std::vector<double> bounds_or_default(const Argument& argument, int count, double fill) {
  if (!argument.given()) return std::vector<double>(count, fill);
  return extract_f64_vector(argument.object(), count, argument.name());
}

// A plain array is passed on without copying, so writing through the result would change the
// caller's data. Everything else goes through a fresh vector.
Array<double> to_float_sequence(const Object& object) {
  const auto array = Array<double>::cast(object);
  return array && array->is_plain() ? *array : Array<double>(to_float_vector(object));
}

std::vector<double> to_float_vector(const Object& object) {
  if (const auto array = Array<double>::cast(object)) return copy_of(*array);
  require_sequence(object);
  return convert_items<double>(object, to_double);
}

// Wraps the whole read, so that a str, a non-sequence and a bad item alike come out as a
// ValueError that begins with the argument's name.
std::vector<double> extract_float_sequence(const Argument& argument) {
  const auto describe = [&](const std::string& error) {
    return fmt::format("{}: cannot extract f64 sequence: {}", argument.name(), error);
  };
  return or_value_error([&] { return to_float_vector(argument.object()); }, describe);
}

// Only 64-bit arrays are copied whole; an int8 array, such as `working_set_to_tuple` makes, is
// converted item by item.
std::vector<std::int64_t> to_integer_sequence(const Object& object) {
  if (const auto array = Array<std::int64_t>::cast(object)) return copy_of(*array);
  require_sequence(object);
  return convert_items<std::int64_t>(object, to_int64);
}

// Truthiness is not consulted: the number 1 raises a TypeError and does not count as True.
bool to_bool(const Object& object) {
  const std::optional<bool> value = bool_value(object);
  if (!value) raise(PyExc_TypeError, "expected bool, got {}", object.type_name());
  return *value;
}

// Takes a tuple only, not a list, with n bound statuses first and m constraint statuses second.
WorkingSet parse_working_set(const Object& object, int n, int m) {
  if (!PyTuple_Check(object.get())) {
    raise(PyExc_ValueError, "working_set must be a (bounds, constraints) tuple");
  }
  if (PyTuple_Size(object.get()) != 2) {
    raise(PyExc_ValueError, "working_set tuple must have exactly two elements");
  }
  // Both halves pass the length and int8 checks before either is turned into statuses, so a wrong
  // length in the second is reported ahead of a 7 in the first.
  const auto bounds = extract_int8_vector(item_of(object, 0), n, "working_set[0] (bounds)");
  const auto rows = extract_int8_vector(item_of(object, 1), m, "working_set[1] (constraints)");
  WorkingSet working_set;
  working_set.bounds = to_statuses(bounds, "bounds");
  working_set.constraints = to_statuses(rows, "constraints");
  return working_set;
}

// None is a valid result here but not a valid input to `parse_working_set`, which raises on it.
Object working_set_to_tuple(const std::optional<WorkingSet>& working_set) {
  if (!working_set) return Object::none();
  return tuple_of(to_int8_array(working_set->bounds), to_int8_array(working_set->constraints));
}

// Entry k of the matrix lies at (rows[k], cols[k]): ([0, 0], [0, 1]) describes the first two
// places of row 0. The checks run from the container to its two halves, their lengths and at last
// each index.
SparsityPattern parse_structure(const Object& object, std::string_view method, Dimension rows,
                                Dimension cols) {
  const bool is_tuple = PyTuple_Check(object.get());
  if (!is_tuple && !PyList_Check(object.get())) {
    raise(PyExc_ValueError, "{}() returned {}: structure must be a tuple or list (rows, cols)",
          method, object.get() == Py_None ? "None" : "a " + object.type_name());
  }
  // The size function has to match the type, since `PyTuple_Size` fails on a list and
  // `PyList_Size` on a tuple.
  const Py_ssize_t size = is_tuple ? PyTuple_Size(object.get()) : PyList_Size(object.get());
  if (size != 2) {
    raise(PyExc_ValueError,
          "{}() returned a {} of {} items: structure must be a (rows, cols) pair{}", method,
          object.type_name(), size,
          holds_pairs(object, size)
              ? ", not a list of (row, col) pairs; tuple(zip(*pairs)) turns the one into the other"
              : "");
  }
  const std::string rows_name = fmt::format("{}(): structure rows", method);
  const std::string cols_name = fmt::format("{}(): structure cols", method);
  const auto row_indices = extract_int_sequence(item_of(object, 0), rows_name);
  const auto col_indices = extract_int_sequence(item_of(object, 1), cols_name);
  if (row_indices.size() != col_indices.size()) {
    raise(PyExc_ValueError, "{}(): structure rows and cols length mismatch: {} vs {}", method,
          row_indices.size(), col_indices.size());
  }
  // The lengths are equal by now, so one test covers both. The number of entries must fit an int,
  // just as each index must.
  if (!std::in_range<int>(row_indices.size())) {
    raise(PyExc_ValueError, "{}: {} entries exceed the solver's signed-32-bit Index range", method,
          row_indices.size());
  }
  // A braced list is evaluated from left to right, so a bad row index is reported before a bad
  // column index.
  return {checked_indices(row_indices, rows, method, "structure rows"),
          checked_indices(col_indices, cols, method, "structure cols")};
}

// With m = 3, the indices 0 to 2 pass. Only the range is checked here, not whether a pinned row is
// an equality. The final narrowing is lossless because m is an int.
std::vector<int> validate_pin_indices(std::span<const std::int64_t> indices, int m) {
  for (std::size_t position = 0; position < indices.size(); ++position) {
    const std::int64_t index = indices[position];
    if (index < 0) {
      raise(PyExc_ValueError, "pin_constraint_indices[{}] = {} is negative", position, index);
    }
    if (index >= m) {
      raise(PyExc_ValueError, "pin_constraint_indices[{}] = {} is not below m = {}", position,
            index, m);
    }
  }
  return {indices.begin(), indices.end()};
}

// Returns its argument, so that a call can wrap the value where it is used.
double finite_obj_scal(double obj_scal) {
  if (!std::isfinite(obj_scal)) raise(PyExc_ValueError, "obj_scal = {} must be finite", obj_scal);
  return obj_scal;
}

// Deltas and pins are matched by position, so their numbers must agree; two empty lists pass.
void require_delta_for_each_pin(std::size_t deltas, std::size_t pins) {
  if (deltas != pins) {
    raise(PyExc_ValueError, "deltas length {} must equal pin_constraint_indices length {}", deltas,
          pins);
  }
}

}  // namespace velkin::py
