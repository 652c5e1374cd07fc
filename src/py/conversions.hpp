#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "py/layer/arguments.hpp"
#include "py/layer/numpy.hpp"
#include "qp/working_set.hpp"

// How the binding reads its arguments and its callbacks' results. Each function raises the first
// fault that it meets.

namespace velkin::py {

/// Fills `destination` from an iterable of as many numbers, or a NumPy array of that size in any
/// shape and with any strides.
void read_vector(const Object& object, std::span<double> destination, std::string_view name);

/// As `read_vector` for what a callback returned, which must not raise: what came back instead of
/// `destination.size()` numbers ("3 values", "None", "a csr_matrix"), or nothing if it fits.
std::optional<std::string> read_result(const Object& result, std::span<double> destination);

std::vector<double> extract_f64_vector(const Object& object, int length, std::string_view name);

/// As `extract_f64_vector` under the argument's own name; nothing if it is not given.
std::optional<std::vector<double>> optional_vector(const Argument& argument, int length);

/// `count` bounds: those given, read under the argument's name, or else copies of `fill`.
std::vector<double> bounds_or_default(const Argument& argument, int count, double fill);

/// A sequence of numbers of any length, as a plain array: the object itself if it is one.
Array<double> to_float_sequence(const Object& object);
std::vector<double> to_float_vector(const Object& object);

/// As `to_float_vector`, but every fault is a ValueError.
std::vector<double> extract_float_sequence(const Argument& argument);

/// A sequence of integers of any length.
std::vector<std::int64_t> to_integer_sequence(const Object& object);

/// A Python bool or a NumPy boolean scalar, and nothing else.
bool to_bool(const Object& object);

WorkingSet parse_working_set(const Object& object, int n, int m);
/// A pair of int8 arrays, or None.
Object working_set_to_tuple(const std::optional<WorkingSet>& working_set);

/// The zero-based positions of a sparse matrix's entries.
struct SparsityPattern {
  std::vector<int> rows;
  std::vector<int> cols;
};

/// A dimension of the problem, and the name by which the user knows it.
struct Dimension {
  int count;
  const char* symbol;  ///< "n" or "m".
};

/// Reads what `method` returned for a matrix of the given dimensions.
SparsityPattern parse_structure(const Object& object, std::string_view method, Dimension rows,
                                Dimension cols);

std::vector<int> validate_pin_indices(std::span<const std::int64_t> indices, int m);
void require_delta_for_each_pin(std::size_t deltas, std::size_t pins);
/// The factor of a reduced Hessian, which a NaN or an infinity would make meaningless.
double finite_obj_scal(double obj_scal);

}  // namespace velkin::py
