#include "tivak-ordering-core/quotient_graph/workspace.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace tivak::ordering::quotient_graph {
namespace {

constexpr double kMinDenseThreshold = 16;

/// Rows with more neighbours than this are dense.
int dense_threshold(int n, double dense_alpha) {
  const double degree = dense_alpha < 0 ? n - 2 : std::sqrt(n) * dense_alpha;
  return static_cast<int>(std::fmin(n, std::fmax(kMinDenseThreshold, degree)));
}

}  // namespace

QuotientWorkspace::QuotientWorkspace(const Pattern& pattern, double dense_alpha)
    : pfree_(static_cast<int>(pattern.adjncy.size())) {
  iw_.reserve(pattern.elimination_space());
  iw_.assign(pattern.adjncy.begin(), pattern.adjncy.end());
  iw_.resize(pattern.elimination_space());

  const int dense = dense_threshold(pattern.size(), dense_alpha);
  nodes_.reserve(pattern.size());
  for (int v = 0; v < pattern.size(); ++v) {
    const int degree = pattern.degree(v);
    if (degree > dense) {
      nodes_.push_back({.nv = 0});
      ++ndense_;
    } else {
      nodes_.push_back(
          {.start = pattern.xadj[v], .len = degree, .degree = degree, .score = degree});
    }
  }
}

void QuotientWorkspace::store_list(Node& node, std::span<const int> entries) {
  const int len = static_cast<int>(entries.size());
  if (len > node.len) {
    node.len = 0;
    // The live lists never take more room than the rows did, so a compaction always frees enough.
    if (len > std::ssize(iw_) - pfree_) compact();
    node.start = pfree_;
    pfree_ += len;
  }
  node.len = len;
  std::copy(entries.begin(), entries.end(), iw_.begin() + node.start);
}

void QuotientWorkspace::compact() {
  // Each live list is tagged with its owner, as a negative number in place of its first entry.
  // Meanwhile that entry is kept in `start`.
  for (int v = 0; v < size(); ++v) {
    Node& node = nodes_[v];
    node.start = node.len > 0 ? std::exchange(iw_[node.start], ~v) : 0;
  }
  int to = 0;
  for (int from = 0; from < pfree_;) {
    const int tag = iw_[from++];
    if (tag >= 0) continue;
    Node& node = nodes_[~tag];
    iw_[to] = std::exchange(node.start, to);
    ++to;
    for (int k = 1; k < node.len; ++k) iw_[to++] = iw_[from++];
  }
  pfree_ = to;
  ++ncmpa_;
}

void QuotientWorkspace::forget_marks(int range) {
  const std::int64_t next = std::int64_t{wflg_} + range + 1;
  if (next < std::numeric_limits<int>::max() - size()) {
    wflg_ = static_cast<int>(next);
    return;
  }
  for (Node& node : nodes_) node.w = std::min(node.w, 1);
  wflg_ = kFirstMarker;
}

}  // namespace tivak::ordering::quotient_graph
