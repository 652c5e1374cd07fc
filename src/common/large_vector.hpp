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

}  // namespace velkin
