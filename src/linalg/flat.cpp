/*
 * Copies vectors to and from one contiguous array by walking their dense leaves in order, each
 * leaf taking the next `dim` values.
 */
#include "linalg/flat.hpp"

#include <algorithm>

#include "common/error.hpp"
#include "linalg/dense_vector.hpp"

namespace velkin {
namespace {

std::size_t entry_count(const Vector& v) {
  std::size_t count = 0;
  for (const DenseVector& leaf : v.leaves()) count += leaf.dim();
  return count;
}

}  // namespace

std::vector<double> read_flat(const Vector& v) {
  std::vector<double> data(entry_count(v));
  read_flat(v, data);
  return data;
}

void read_flat(const Vector& v, std::span<double> data) {
  require(data.size() == entry_count(v), "read_flat: room for {} values, but the vector has {}",
          data.size(), entry_count(v));
  auto next = data.begin();
  for (const DenseVector& leaf : v.leaves()) {
    // A homogeneous leaf is filled from its scalar, so reading does not make it allocate storage.
    next = leaf.homogeneous() ? std::fill_n(next, leaf.dim(), leaf.scalar())
                              : std::copy_n(leaf.values().begin(), leaf.dim(), next);
  }
}

void write_flat(Vector& v, std::span<const double> data) {
  // Checking the total up front keeps `first` and `subspan` in range and rejects a wrong length
  // before any leaf changes.
  require(data.size() == entry_count(v), "write_flat: {} values, but the vector has {}",
          data.size(), entry_count(v));
  for (DenseVector& leaf : v.leaves_mut()) {
    leaf.set_values(data.first(leaf.dim()));
    data = data.subspan(leaf.dim());
  }
}

}  // namespace velkin
