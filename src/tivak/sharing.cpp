/*
 * Cuts a pass into at most `threads` consecutive pieces whose lengths differ by at most one:
 * 200,000 items on 8 threads make 3 pieces.
 */
#include "tivak/sharing.hpp"

#include <algorithm>

namespace tivak {

int Sharing::parts_for(std::size_t items) const {
  return static_cast<int>(std::clamp<std::size_t>(items / kMinItemsPerThread, 1, threads));
}

void Sharing::for_each_piece(std::size_t size,
                             const std::function<void(int, std::size_t, std::size_t)>& body) const {
  const int parts = parts_for(size);
  (*this)(parts, [&](int part) { body(part, size * part / parts, size * (part + 1) / parts); });
}

}  // namespace tivak
