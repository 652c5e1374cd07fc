#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "linalg/tag.hpp"

namespace velkin {

/// One result about one object, remembered with the tag that the object had then.
template <class T>
class MemoCell {
 public:
  [[nodiscard]] std::optional<T> lookup(Tag current) const {
    return tag_ == current ? std::optional<T>(value_) : std::nullopt;
  }

  void store(Tag current, T value) {
    tag_ = current;
    value_ = value;
  }

  template <class Compute>
  T get_or_compute(Tag current, Compute&& compute) {
    if (tag_ != current) store(current, compute());
    return value_;
  }

 private:
  Tag tag_;
  T value_{};
};

/// A short list kept inside the object, so that storing one costs no allocation; a longer one is
/// kept on the heap.
template <class T, std::size_t kInline>
class ShortList {
 public:
  ShortList() = default;
  ShortList(std::initializer_list<T> items) { assign(items); }
  ShortList& operator=(std::initializer_list<T> items) {
    assign(items);
    return *this;
  }

  [[nodiscard]] const T* begin() const { return size_ <= kInline ? inline_.data() : heap_.data(); }
  [[nodiscard]] const T* end() const { return begin() + size_; }
  [[nodiscard]] std::size_t size() const { return size_; }

  [[nodiscard]] bool equals(std::initializer_list<T> items) const {
    return std::equal(begin(), end(), items.begin(), items.end());
  }

 private:
  void assign(std::initializer_list<T> items) {
    size_ = items.size();
    if (size_ <= kInline) {
      std::copy(items.begin(), items.end(), inline_.begin());
    } else {
      heap_.assign(items);
    }
  }

  std::array<T, kInline> inline_{};
  std::size_t size_ = 0;
  std::vector<T> heap_;
};

/// The newest few results of one function, keyed by the tags and scalars it was called with:
///
///     return cache_.get_or_compute({x.tag(), z.tag()}, {mu}, [&] { return residual(x, z, mu); });
///
/// An empty cache allocates nothing, and a key of up to three tags and one scalar is kept inside
/// its entry. The entries form a ring in the order of insertion: a full cache overwrites its
/// oldest entry in place, and nothing moves.
template <class T>
class Cache {
 public:
  using Tags = std::initializer_list<Tag>;
  using Scalars = std::initializer_list<double>;

  struct Entry {
    T value;
    ShortList<Tag, 3> dep_tags;
    ShortList<double, 1> scalar_deps;
  };

  /// Without `max_size`, no entry is ever dropped.
  explicit Cache(std::optional<std::size_t> max_size) : max_size_(max_size) {}

  /// The newest value with exactly this key. A hit does not postpone the entry's eviction.
  [[nodiscard]] std::optional<T> get(Tags deps, Scalars scalars = {}) const {
    const Entry* found = nullptr;
    visit_newest_first([&](const Entry& entry) {
      const bool matches = entry.dep_tags.equals(deps) && entry.scalar_deps.equals(scalars);
      if (matches) found = &entry;
      return !matches;
    });
    return found != nullptr ? std::optional<T>(found->value) : std::nullopt;
  }

  void add(T value, Tags deps, Scalars scalars = {}) {
    if (entries_.size() != max_size_) {
      if (entries_.empty()) {
        entries_.reserve(std::min(max_size_.value_or(kFirstCapacity), kFirstCapacity));
      }
      // Below its size the ring is in order, newest last.
      entries_.push_back({std::move(value), deps, scalars});
      newest_ = entries_.size() - 1;
    } else if (!entries_.empty()) {
      newest_ = newest_ + 1 == entries_.size() ? 0 : newest_ + 1;
      Entry& oldest = entries_[newest_];
      oldest.dep_tags = deps;
      oldest.scalar_deps = scalars;
      oldest.value = std::move(value);
    }
  }

  template <class Compute>
  T get_or_compute(Tags deps, Scalars scalars, Compute&& compute) {
    if (auto known = get(deps, scalars)) return *std::move(known);
    T value = compute();
    add(value, deps, scalars);
    return value;
  }

  template <class Compute>
  T get_or_compute(Tags deps, Compute&& compute) {
    return get_or_compute(deps, {}, std::forward<Compute>(compute));
  }

  [[nodiscard]] std::optional<std::size_t> max_size() const { return max_size_; }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

  /// Calls `visit(entry)` for the entries from the newest to the oldest, while it returns true.
  template <class Visit>
  void visit_newest_first(Visit visit) const {
    for (std::size_t i = newest_ + 1; i-- > 0;) {
      if (i < entries_.size() && !visit(entries_[i])) return;
    }
    for (std::size_t i = entries_.size(); i-- > newest_ + 1;) {
      if (!visit(entries_[i])) return;
    }
  }

 private:
  /// Room made at the first entry: most caches see few keys, and growing one entry at a time
  /// would move them again at each of the first few.
  static constexpr std::size_t kFirstCapacity = 4;

  std::optional<std::size_t> max_size_;
  std::vector<Entry> entries_;
  std::size_t newest_ = 0;  ///< Where the newest entry is, if there is one.
};

/// The tag of a vector and what is known about its entries.
struct VectorCache {
  static constexpr std::size_t kMaxDotProducts = 10;

  TaggedCell tag;
  MemoCell<double> nrm2, asum, amax, max, min, sum, sum_logs;
  MemoCell<bool> valid;
  Cache<double> dot{kMaxDotProducts};
};

/// The tag of a matrix and what is known about its entries.
struct MatrixCache {
  TaggedCell tag;
  MemoCell<bool> valid;
};

}  // namespace velkin
