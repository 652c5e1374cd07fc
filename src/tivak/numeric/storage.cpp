/*
 * Places arrays first-fit in chunks that outlive them, and adds a chunk at least as large as all
 * others together when no gap is wide enough.
 */
#include "tivak/numeric/storage.hpp"

namespace tivak {

double* SharedBlocks::Chunk::take(std::size_t wanted) {
  double* gap = data.get();
  const auto holds_it = [&](const double* end) {
    return static_cast<std::size_t>(end - gap) >= wanted;
  };
  // With arrays at 0–10 and 14–20, a request for 4 gets offset 10. Inserting before `next` keeps
  // the list sorted by address.
  auto next = taken.begin();
  for (; next != taken.end() && !holds_it(next->data()); ++next) gap = next->data() + next->size();
  if (next == taken.end() && !holds_it(data.get() + size)) return nullptr;
  taken.emplace(next, gap, wanted);
  return gap;
}

double* SharedBlocks::take(std::size_t size) {
  const std::scoped_lock lock(mutex_);
  std::size_t total = 0;
  for (Chunk& chunk : chunks_) {
    if (double* block = chunk.take(size)) return block;
    total += chunk.size;
  }
  // Room for the parent's block too, which is about as large. What is never touched costs nothing.
  const std::size_t grown = std::max(3 * size, total);
  chunks_.push_back({allocate_uninitialised<double>(grown), grown});
  // Succeeds, since the new chunk is empty and larger than the request.
  return chunks_.back().take(size);
}

void SharedBlocks::give_back(const double* block) {
  const std::scoped_lock lock(mutex_);
  for (Chunk& chunk : chunks_) {
    std::erase_if(chunk.taken, [block](std::span<double> array) { return array.data() == block; });
  }
}

// The chunks stay allocated, but earlier pointers into them may be handed out again.
void SharedBlocks::reset() {
  for (Chunk& chunk : chunks_) chunk.taken.clear();
}

}  // namespace tivak
