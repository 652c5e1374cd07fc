#pragma once

#include <span>
#include <vector>

#include "tivak-ordering-core/pattern.hpp"

namespace tivak::ordering::quotient_graph {

/// A vertex of the quotient graph. It starts as a *variable*; as a pivot it becomes an *element*,
/// which stands for the clique that its elimination creates. All that an update reads of a vertex
/// shares one cache line.
struct alignas(32) Node {
  int start = 0;  ///< Where its list starts in the work array.
  int len = 0;    ///< Length of its list: a variable's elements and then its variables, or an
                  ///< element's variables.
  int elen = 0;   ///< Number of elements at the front of a variable's list.
  /// Number of vertices that it stands for. Zero for a dense row and for a variable that went into
  /// `parent`; negated while it is the pivot or a member of the element being formed.
  int nv = 1;
  int degree = 0;  ///< Approximate external degree of a variable; the weight of an element's list.
  /// Zero for an absorbed element. During an update, w − `wflg` is the weight of the element's
  /// variables outside the new element, and a value below `wflg` means not yet reached.
  int w = 1;
  int score = 0;       ///< Minimum fill: the score of a variable.
  int parent = kNone;  ///< The element that absorbed it, or the variable that it was merged into.

  /// Ends the life of an element, which `element` covers.
  void absorb_into(int element) {
    parent = element;
    len = 0;
    w = 0;
  }

  /// Ends the life of a variable, which is eliminated whenever `principal` is.
  void merge_into(int principal) {
    parent = principal;
    len = 0;
    nv = 0;
  }
};

/// The quotient graph: its nodes, and their lists in one work array that never grows.
class QuotientWorkspace {
 public:
  /// Every vertex is a variable, but for the dense rows, which are set aside with `nv` = 0.
  QuotientWorkspace(const Pattern& pattern, double dense_alpha);

  [[nodiscard]] int size() const { return static_cast<int>(nodes_.size()); }
  [[nodiscard]] Node& operator[](int v) { return nodes_[v]; }
  [[nodiscard]] std::span<const Node> nodes() const { return nodes_; }

  [[nodiscard]] std::span<int> list(const Node& node) {
    return std::span(iw_).subspan(node.start, node.len);
  }

  /// Replaces the list of a node. This may move every other list.
  void store_list(Node& node, std::span<const int> entries);

  /// The marker that `Node::w` is compared with.
  [[nodiscard]] int wflg() const { return wflg_; }

  /// Forgets all marks up to `wflg() + range`, where `range` is at most the number of vertices.
  void forget_marks(int range);

  [[nodiscard]] int dense_rows() const { return ndense_; }
  [[nodiscard]] int compactions() const { return ncmpa_; }

 private:
  static constexpr int kFirstMarker = 2;

  void compact();

  LargeVector<Node> nodes_;
  LargeVector<int> iw_;
  int pfree_ = 0;  ///< First free position of `iw_`.
  int wflg_ = kFirstMarker;
  int ndense_ = 0;
  int ncmpa_ = 0;
};

}  // namespace tivak::ordering::quotient_graph
