#pragma once

#include <algorithm>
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

/// The newest few results of one function, keyed by the tags and scalars it was called with:
///
///     return cache_.get_or_compute({x.tag(), z.tag()}, {mu}, [&] { return residual(x, z, mu); });
///
/// An empty cache allocates nothing, and a full one reuses the key storage of its oldest entry.
template <class T>
class Cache {
 public:
  using Tags = std::initializer_list<Tag>;
  using Scalars = std::initializer_list<double>;

  struct Entry {
    T value;
    std::vector<Tag> dep_tags;
    std::vector<double> scalar_deps;
  };

  /// Without `max_size`, no entry is ever dropped.
  explicit Cache(std::optional<std::size_t> max_size) : max_size_(max_size) {}

  /// The newest value with exactly this key. A hit does not postpone the entry's eviction.
  [[nodiscard]] std::optional<T> get(Tags deps, Scalars scalars = {}) const {
    for (const Entry& entry : entries_) {
      if (equal(entry.dep_tags, deps) && equal(entry.scalar_deps, scalars)) return entry.value;
    }
    return std::nullopt;
  }

  void add(T value, Tags deps, Scalars scalars = {}) {
    if (entries_.size() != max_size_) {
      entries_.push_back({std::move(value), deps, scalars});
    } else if (entries_.empty()) {
      return;
    } else {
      Entry& oldest = entries_.back();
      oldest.dep_tags = deps;
      oldest.scalar_deps = scalars;
      oldest.value = std::move(value);
    }
    std::rotate(entries_.begin(), entries_.end() - 1, entries_.end());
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
  /// Newest first.
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }

 private:
  template <class Key>
  static bool equal(const std::vector<Key>& stored, std::initializer_list<Key> given) {
    return std::equal(stored.begin(), stored.end(), given.begin(), given.end());
  }

  std::optional<std::size_t> max_size_;
  std::vector<Entry> entries_;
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
