#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace velkin {

/// Asks the kernel to back a block that has not been touched yet with huge pages. Only a hint.
void advise_huge_pages(void* block, std::size_t bytes);

/// `std::allocator`, with huge pages for large blocks. A fresh block of many megabytes otherwise
/// spends more time in page faults than a linear pass over it takes.
template <class T>
struct HugePageAllocator {
  using value_type = T;
  static constexpr std::size_t kMinBytes = std::size_t{4} << 20;

  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>& /*other*/) {}

  [[nodiscard]] T* allocate(std::size_t count) {
    T* block = std::allocator<T>().allocate(count);
    if (count * sizeof(T) >= kMinBytes) advise_huge_pages(block, count * sizeof(T));
    return block;
  }
  void deallocate(T* block, std::size_t count) { std::allocator<T>().deallocate(block, count); }

  bool operator==(const HugePageAllocator&) const = default;
};

/// For arrays that grow with the problem and are filled at once.
template <class T>
using LargeVector = std::vector<T, HugePageAllocator<T>>;

/// An array for the caller to fill, with huge pages if it is large.
template <class T>
[[nodiscard]] std::unique_ptr<T[]> allocate_uninitialised(std::size_t size) {
  auto array = std::make_unique_for_overwrite<T[]>(size);
  advise_huge_pages(array.get(), size * sizeof(T));
  return array;
}

// Where an interface calls for a plain vector, these two give it the same pages.

/// `values.reserve(count)`.
template <class T>
void reserve_large(std::vector<T>& values, std::size_t count) {
  if (count <= values.capacity()) return;
  values.reserve(count);
  advise_huge_pages(values.data(), count * sizeof(T));
}

/// `std::vector(count, value)`.
template <class T>
[[nodiscard]] std::vector<T> filled_large(std::size_t count, const T& value) {
  std::vector<T> values;
  reserve_large(values, count);
  values.resize(count, value);
  return values;
}

}  // namespace velkin
