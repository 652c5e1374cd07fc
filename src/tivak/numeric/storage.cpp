#include "tivak/numeric/storage.hpp"

#include <sys/mman.h>

namespace tivak {

void prefer_huge_pages([[maybe_unused]] void* array, [[maybe_unused]] std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (std::align(kHugePage, kHugePage, array, bytes) == nullptr) return;
  madvise(array, bytes - bytes % kHugePage, MADV_HUGEPAGE);  // Only advice: a refusal is harmless.
#endif
}

}  // namespace tivak
