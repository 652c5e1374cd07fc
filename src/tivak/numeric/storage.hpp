#pragma once

// Memory that is taken from the system once and used again by every later factorisation.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "common/large_vector.hpp"

namespace tivak {

using velkin::allocate_uninitialised;

/// An uninitialised array that only ever grows, and keeps nothing when it does.
template <class T>
class Scratch {
 public:
  [[nodiscard]] T* at_least(std::size_t size) {
    if (size > capacity_) [[unlikely]] {
      // Fronts often grow by a few rows at a time, and fresh pages are slow to touch.
      const std::size_t capacity = std::max(size, capacity_ + capacity_ / 2);
      capacity_ = 0;
      data_.reset();
      data_ = allocate_uninitialised<T>(capacity);
      capacity_ = capacity;
    }
    return data_.get();
  }

 private:
  std::unique_ptr<T[]> data_;
  std::size_t capacity_ = 0;
};

/// Hands out uninitialised arrays one after the other, and takes them back all at once.
template <class T>
class Arena {
 public:
  /// An arena whose first chunk, allocated when it is first needed, holds the expected total.
  explicit Arena(std::size_t expected = 0) : next_chunk_size_(expected) {}

  [[nodiscard]] T* allocate(std::size_t size) {
    if (size > room_) [[unlikely]]
      open_chunk(size);
    T* const array = cursor_;
    cursor_ += size;
    room_ -= size;
    return array;
  }

  /// Takes back the end of the array that was allocated last.
  void shrink_last(std::size_t unused) {
    cursor_ -= unused;
    room_ += unused;
  }

  void reset() {
    n_opened_ = 0;
    room_ = 0;
  }

 private:
  static constexpr std::size_t kMinFurtherChunk = 512;

  struct Chunk {
    std::unique_ptr<T[]> data;
    std::size_t size = 0;
  };

  void open_chunk(std::size_t size) {
    if (n_opened_ == chunks_.size()) chunks_.emplace_back();
    const auto unopened = chunks_.begin() + static_cast<std::ptrdiff_t>(n_opened_);
    const auto fitting = std::find_if(unopened, chunks_.end(),
                                      [size](const Chunk& chunk) { return chunk.size >= size; });
    if (fitting != chunks_.end()) std::iter_swap(unopened, fitting);
    Chunk& chunk = chunks_[n_opened_];
    if (chunk.size < size) {
      const std::size_t grown = std::max(size, next_chunk_size_);
      chunk = {allocate_uninitialised<T>(grown), grown};
      // Each further chunk adds a quarter, so that there are few of them and little is wasted.
      next_chunk_size_ = kMinFurtherChunk;
      for (const Chunk& other : chunks_) next_chunk_size_ += other.size / 4;
    }
    ++n_opened_;
    cursor_ = chunk.data.get();
    room_ = chunk.size;
  }

  std::vector<Chunk> chunks_;
  std::size_t n_opened_ = 0;
  std::size_t next_chunk_size_;
  T* cursor_ = nullptr;
  std::size_t room_ = 0;
};

/// Arrays that come and go in any order. Sizes are rounded up to a power of two, and the array that
/// was returned last is handed out first, while it is still in the cache.
class FreeLists {
 public:
  [[nodiscard]] double* take(std::size_t size) {
    const std::size_t list = size_class(size);
    if (list >= lists_.size() || lists_[list].empty()) return arena_.allocate(std::bit_ceil(size));
    double* const array = lists_[list].back();
    lists_[list].pop_back();
    return array;
  }

  /// The array may come from other lists, if all are reset together.
  void give_back(double* array, std::size_t size) {
    const std::size_t list = size_class(size);
    if (list >= lists_.size()) lists_.resize(list + 1);
    lists_[list].push_back(array);
  }

  void reset() {
    for (auto& list : lists_) list.clear();
    arena_.reset();
  }

 private:
  static std::size_t size_class(std::size_t size) { return std::bit_width(size - 1); }

  Arena<double> arena_;
  std::vector<std::vector<double*>> lists_;
};

/// The large contribution blocks of all threads. Each goes into the first gap that holds it, so
/// that little more memory is ever touched than is in use at one time.
class SharedBlocks {
 public:
  [[nodiscard]] double* take(std::size_t size);
  void give_back(const double* block);

  /// Only while no other thread uses the blocks.
  void reset();

 private:
  struct Chunk {
    std::unique_ptr<double[]> data;
    std::size_t size = 0;
    std::vector<std::span<double>> taken = {};  ///< By address.

    /// Null if no gap is wide enough.
    [[nodiscard]] double* take(std::size_t wanted);
  };

  std::mutex mutex_;
  std::vector<Chunk> chunks_;
};

/// Where one thread gets contribution blocks. Small ones are its own and cost no lock. Large ones
/// are shared, or every thread would hoard some; beside the work on them the lock is nothing.
class BlockPool {
 public:
  explicit BlockPool(SharedBlocks& shared) : shared_(shared) {}

  /// Null for size 0.
  [[nodiscard]] double* take(std::size_t size) {
    if (size == 0) return nullptr;
    return size <= kMaxOwnSize ? own_.take(size) : shared_.take(size);
  }

  void give_back(double* block, std::size_t size) {
    if (size == 0) return;
    size <= kMaxOwnSize ? own_.give_back(block, size) : shared_.give_back(block);
  }

  void reset() { own_.reset(); }

 private:
  static constexpr std::size_t kMaxOwnSize = std::size_t{1} << 16;

  SharedBlocks& shared_;
  FreeLists own_;
};

}  // namespace tivak
