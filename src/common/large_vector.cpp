#include "common/large_vector.hpp"

#include <sys/mman.h>

namespace velkin {

void advise_huge_pages(void* block, std::size_t bytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (std::align(kHugePage, kHugePage, block, bytes) == nullptr) return;
  // A kernel without huge pages refuses, and the block works as it is.
  madvise(block, bytes - bytes % kHugePage, MADV_HUGEPAGE);
}

}  // namespace velkin
