#pragma once

// The two rules by which the elimination ranks its variables. Each has
//   Estimate       what it gathers about a variable while that variable's list is pruned,
//   merge          what a supervariable inherits from one that joins it,
//   rescore        the variable's new degree and bucket, once the new element is complete,
//   select_pivot   the choice within the lowest bucket.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "tivak-ordering-core/quotient_graph/bucket_lists.hpp"
#include "tivak-ordering-core/quotient_graph/workspace.hpp"

namespace tivak::ordering::quotient_graph {

/// Bucket d holds the variables of approximate external degree d.
class MinimumDegree {
 public:
  class Estimate {
   public:
    void add_element(const Node& /*element*/, int outside) { degree_ += outside; }
    void add_variable(int weight) { degree_ += weight; }
    void store(Node& variable, int /*weight*/) const {
      if (degree_ < variable.degree) variable.degree = static_cast<int>(degree_);
    }

   private:
    std::int64_t degree_ = 0;
  };

  explicit MinimumDegree(int n) : n_(n) {}

  [[nodiscard]] int last_bucket() const { return n_; }

  static void merge(Node& /*principal*/, const Node& /*twin*/) {}

  /// `degme` is the weight of the new element and `nleft` that of all remaining variables.
  [[nodiscard]] static int rescore(Node& variable, int degme, int nleft) {
    variable.degree = std::min(variable.degree, nleft - degme) + degme - variable.nv;
    return variable.degree;
  }

  [[nodiscard]] static int select_pivot(const BucketLists& lists, int bucket,
                                        std::span<const Node> /*nodes*/) {
    return lists.head(bucket);
  }

 private:
  int n_;
};

/// Scores up to n have a bucket each; larger ones share buckets, which are searched.
class MinimumFill {
 public:
  /// Leaves in `score` twice the number of entries that the variable's elimination need not
  /// create, because its elements and its own rows already hold them.
  class Estimate {
   public:
    void add_element(const Node& element, int outside) {
      degree_ += outside;
      const std::int64_t covered = outside * (2 * std::int64_t{element.degree} - outside - 1);
      covered_ = std::min(covered_ + covered, kMaxStored);
    }
    void add_variable(int weight) { neighbours_ += weight; }
    void store(Node& variable, int weight) const {
      if (degree_ + neighbours_ > variable.degree) {
        variable.score = 0;  // The elements overlap, so their sum would count entries twice.
        return;
      }
      variable.degree = static_cast<int>(degree_ + neighbours_);
      variable.score = static_cast<int>(std::min(covered_ + 2 * neighbours_ * weight, kMaxStored));
    }

   private:
    static constexpr std::int64_t kMaxStored = std::numeric_limits<int>::max();

    std::int64_t degree_ = 0;
    std::int64_t covered_ = 0;
    std::int64_t neighbours_ = 0;
  };

  explicit MinimumFill(int n) : n_(n), step_(std::max(1, n / kSharedBucketsPerN)) {}

  [[nodiscard]] int last_bucket() const { return bucket_of(kMaxScore); }

  static void merge(Node& principal, const Node& twin) {
    principal.score = std::max(principal.score, twin.score);
  }

  [[nodiscard]] int rescore(Node& variable, int degme, int nleft) const {
    const double outside = variable.degree;
    double fill = (2.0 * degme + outside - 1) * outside - variable.score;
    if (variable.degree > nleft - degme) {
      variable.degree = nleft - variable.nv;
      const double all = variable.degree;
      const double inside = degme - variable.nv;
      fill = std::min(fill, (all - 1) * all - inside * (inside - 1));
    } else {
      variable.degree += degme - variable.nv;
    }
    variable.score = to_score(fill / (variable.nv + 1));
    return bucket_of(variable.score);
  }

  [[nodiscard]] int select_pivot(const BucketLists& lists, int bucket,
                                 std::span<const Node> nodes) const {
    int best = lists.head(bucket);
    if (bucket <= n_) return best;
    for (int v = lists.next(best); v != kNone; v = lists.next(v)) {
      if (nodes[v].score < nodes[best].score) best = v;
    }
    return best;
  }

 private:
  static constexpr int kMaxScore = std::numeric_limits<int>::max() - 1;
  static constexpr int kSharedBucketsPerN = 8;

  [[nodiscard]] int to_score(double fill) const {
    if (fill >= kMaxScore) fill /= n_;
    // Positive by now, so this rounds as std::lround does, without the call.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    return static_cast<int>(std::clamp<double>(fill, 1, kMaxScore) + 0.5);
  }

  [[nodiscard]] int bucket_of(int score) const {
    return score <= n_ ? score : n_ + std::min(n_, (score - n_) / step_);
  }

  int n_;
  int step_;  ///< Number of scores in a shared bucket.
};

}  // namespace tivak::ordering::quotient_graph
