#pragma once

#include <cstddef>

#include "linalg/dense_vector.hpp"

/// For the kernels of this folder: one loop that is compiled for both forms of a dense vector.
namespace velkin::detail {

/// Reads like an array that holds one value everywhere.
struct RepeatedScalar {
  double value;

  double operator[](std::size_t) const { return value; }
};

/// Calls `kernel` with something indexable for each vector, without writing out a homogeneous one.
template <class Kernel, class... Rest>
auto with_entries(Kernel&& kernel, const DenseVector& first, const Rest&... rest) {
  const auto proceed = [&](auto entries) {
    if constexpr (sizeof...(Rest) == 0) {
      return kernel(entries);
    } else {
      return with_entries([&](auto... others) { return kernel(entries, others...); }, rest...);
    }
  };
  return first.homogeneous() ? proceed(RepeatedScalar{first.scalar()})
                             : proceed(first.values().data());
}

}  // namespace velkin::detail
