#pragma once

#include <memory>

#include "linalg/compound_vector.hpp"
#include "linalg/flat.hpp"
#include "support/dense_algebra.hpp"

namespace velkin::test {

/// An uninitialised vector: dense, or compound with blocks of 1, 0 and dim − 1 entries.
inline std::unique_ptr<Vector> blank(int dim, bool compound) {
  if (!compound) return std::make_unique<DenseVector>(dim);
  return std::make_unique<CompoundVector>(CompoundVectorSpace::create({1, 0, dim - 1}));
}

/// A vector of these entries, homogeneous if they are all equal.
inline std::unique_ptr<Vector> vector_of(const Values& values, bool compound = false) {
  auto v = blank(static_cast<int>(values.size()), compound);
  if (values.size() > 1 && std::ranges::count(values, values[0]) == std::ssize(values)) {
    v->set(values[0]);
  } else {
    write_flat(*v, values);
  }
  return v;
}

/// Entries in [low, high]: all equal if bit `bit` of `forms` is set.
inline Values values_in_form(std::mt19937& rng, int dim, int forms, int bit, double low = -2.0,
                             double high = 2.0) {
  const Values values = random_values(rng, dim, low, high);
  return (forms >> bit & 1) != 0 ? Values(dim, values[0]) : values;
}

}  // namespace velkin::test
