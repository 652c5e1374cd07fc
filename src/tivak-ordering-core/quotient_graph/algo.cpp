#include "tivak-ordering-core/quotient_graph/algo.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>

#include "tivak-ordering-core/quotient_graph/bucket_lists.hpp"
#include "tivak-ordering-core/quotient_graph/pivot_policy.hpp"
#include "tivak-ordering-core/quotient_graph/postorder.hpp"
#include "tivak-ordering-core/quotient_graph/workspace.hpp"
#include "tivak-ordering-core/set_hash.hpp"

namespace tivak::ordering::quotient_graph {
namespace {

/// The size and the cost of the factorisation, summed front by front.
class WorkEstimate {
 public:
  /// A front of f pivots with r rows below them.
  void add_front(double f, double r) {
    const double entries = f * r + (f - 1) * f / 2;
    const double pairs = f * r * r + r * (f - 1) * f + (f - 1) * f * (2 * f - 1) / 6;
    lnz_ += entries;
    nms_lu_ += pairs;
    nms_ldl_ += (pairs + entries) / 2;
  }

  void report(EliminationCounters& counters) const {
    counters.lnz = saturate(lnz_);
    counters.nms_lu = saturate(nms_lu_);
    counters.nms_ldl = saturate(nms_ldl_);
  }

 private:
  static std::uint64_t saturate(double count) {
    return count < 0x1p64 ? static_cast<std::uint64_t>(count)
                          : std::numeric_limits<std::uint64_t>::max();
  }

  double lnz_ = 0;
  double nms_lu_ = 0;
  double nms_ldl_ = 0;
};

/// Elimination on the quotient graph; `Policy` ranks the variables.
template <class Policy>
class Elimination {
 public:
  Elimination(const Pattern& pattern, double dense_alpha, bool aggressive)
      : graph_(pattern, dense_alpha),
        policy_(pattern.size()),
        waiting_(pattern.size(), policy_.last_bucket()),
        aggressive_(aggressive) {
    for (int v = 0; v < graph_.size(); ++v) {
      if (graph_[v].len == 0) continue;  // Isolated or dense: nothing to decide.
      waiting_.insert(v, graph_[v].degree);
      ++nleft_;
    }
  }

  Permutation run(EliminationCounters& counters) {
    while (nleft_ > 0) {
      build_element(policy_.select_pivot(waiting_, waiting_.lowest_bucket(), graph_.nodes()));
      measure_neighbouring_elements();
      update_degrees();
      merge_indistinguishable_variables();
      finish_element();
    }
    work_.add_front(graph_.dense_rows(), 0);

    work_.report(counters);
    counters.ncmpa = graph_.compactions();
    counters.n_mass = n_mass_;
    counters.n_merged = n_merged_;
    counters.n_dense = graph_.dense_rows();
    return postorder_permutation(graph_.nodes());
  }

 private:
  /// A member of the new element that outlives the pivot.
  struct Survivor {
    int variable;
    SetHash hash;  ///< Of its list.
    int next;      ///< The next survivor in its slot of the hash table.
  };

  /// Gathers every variable that the pivot reaches, and absorbs the elements on the way.
  void build_element(int me) {
    me_ = me;
    waiting_.remove(me);
    Node& pivot = graph_[me];
    nvpiv_ = pivot.nv;
    pivot.nv = -nvpiv_;
    degme_ = 0;
    members_.clear();

    const std::span<const int> list = graph_.list(pivot);
    for (const int e : list.first(pivot.elen)) {
      take_variables(graph_.list(graph_[e]));
      graph_[e].absorb_into(me);
    }
    take_variables(list.subspan(pivot.elen));
  }

  void take_variables(std::span<const int> variables) {
    for (const int i : variables) {
      Node& variable = graph_[i];
      if (variable.nv <= 0) continue;
      degme_ += variable.nv;
      variable.nv = -variable.nv;
      waiting_.remove(i);
      members_.push_back(i);
    }
  }

  /// Leaves in w − wflg how much of each element next to the new one lies outside it.
  void measure_neighbouring_elements() {
    const int wflg = graph_.wflg();
    for (const int i : members_) {
      const int weight = -graph_[i].nv;
      for (const int e : graph_.list(graph_[i]).first(graph_[i].elen)) {
        Node& element = graph_[e];
        const int before = element.w >= wflg ? element.w : element.degree + wflg;
        element.w = element.w == 0 ? 0 : before - weight;
      }
    }
  }

  void update_degrees() {
    survivors_.clear();
    for (const int i : members_) update_variable(i);
    lemax_ = std::max(lemax_, degme_);
    graph_.forget_marks(lemax_);
  }

  /// Prunes the list of a member to what lies outside the new element, and estimates from that.
  void update_variable(int i) {
    Node& variable = graph_[i];
    const int weight = -variable.nv;
    const int wflg = graph_.wflg();
    const std::span<int> list = graph_.list(variable);
    typename Policy::Estimate estimate;
    SetHash hash;

    int kept = 0;
    for (const int e : list.first(variable.elen)) {
      Node& element = graph_[e];
      if (element.w == 0) continue;
      const int outside = element.w - wflg;
      if (outside <= 0 && aggressive_) {
        element.absorb_into(me_);
        continue;
      }
      estimate.add_element(element, outside);
      hash.add(e);
      list[kept++] = e;
    }
    const int elements = kept;
    for (const int j : list.subspan(variable.elen)) {
      const int neighbour_weight = graph_[j].nv;
      if (neighbour_weight <= 0) continue;
      estimate.add_variable(neighbour_weight);
      hash.add(j);
      list[kept++] = j;
    }

    if (kept == 0) {  // Mass elimination: it has no neighbour that the pivot has not.
      variable.merge_into(me_);
      degme_ -= weight;
      nvpiv_ += weight;
      ++n_mass_;
      return;
    }
    estimate.store(variable, weight);
    // The new element goes first. There is room: the pivot or one of its elements was dropped.
    list[kept] = list[elements];
    list[elements] = list[0];
    list[0] = me_;
    variable.elen = elements + 1;
    variable.len = kept + 1;
    survivors_.push_back({i, hash, kNone});
  }

  /// Of the members with equal lists, the last takes in the others.
  void merge_indistinguishable_variables() {
    if (survivors_.size() < 2) return;
    const std::size_t slots = std::bit_ceil(4 * survivors_.size());
    hash_table_.assign(slots, kNone);
    for (int k = static_cast<int>(survivors_.size()) - 1; k >= 0; --k) {
      Survivor& survivor = survivors_[k];
      int& first = hash_table_[survivor.hash.value & (slots - 1)];
      if (!merge_into_twin(survivor, first)) survivor.next = std::exchange(first, k);
    }
  }

  bool merge_into_twin(const Survivor& survivor, int first_in_slot) {
    for (int k = first_in_slot; k != kNone; k = survivors_[k].next) {
      if (survivors_[k].hash != survivor.hash) continue;
      Node& principal = graph_[survivors_[k].variable];
      Node& twin = graph_[survivor.variable];
      if (!have_equal_lists(principal, twin)) continue;
      Policy::merge(principal, twin);
      principal.nv += twin.nv;
      twin.merge_into(survivors_[k].variable);
      ++n_merged_;
      return true;
    }
    return false;
  }

  bool have_equal_lists(const Node& a, const Node& b) {
    if (a.len != b.len || a.elen != b.elen) return false;
    const int mark = graph_.wflg();
    for (const int v : graph_.list(a).subspan(1)) graph_[v].w = mark;
    const std::span<const int> rest = graph_.list(b).subspan(1);
    const bool equal =
        std::all_of(rest.begin(), rest.end(), [&](int v) { return graph_[v].w == mark; });
    graph_.forget_marks(0);
    return equal;
  }

  /// Puts the remaining members back into the buckets, and stores them as the element's list.
  void finish_element() {
    nleft_ -= nvpiv_;
    members_.clear();
    for (const Survivor& survivor : survivors_) {
      Node& variable = graph_[survivor.variable];
      if (variable.nv == 0) continue;
      variable.nv = -variable.nv;
      waiting_.insert(survivor.variable, policy_.rescore(variable, degme_, nleft_));
      members_.push_back(survivor.variable);
    }
    Node& element = graph_[me_];
    element.nv = nvpiv_;
    element.degree = degme_;
    graph_.store_list(element, members_);
    work_.add_front(nvpiv_, degme_ + graph_.dense_rows());
  }

  QuotientWorkspace graph_;
  Policy policy_;
  BucketLists waiting_;
  bool aggressive_;
  int nleft_ = 0;  ///< Weight of the variables that are not yet eliminated.
  int lemax_ = 0;  ///< Largest weight of any element so far.

  // The element being formed.
  int me_ = kNone;
  int nvpiv_ = 0;  ///< Number of vertices eliminated with it.
  int degme_ = 0;  ///< Weight of its members.
  std::vector<int> members_;
  std::vector<Survivor> survivors_;
  std::vector<int> hash_table_;

  WorkEstimate work_;
  int n_mass_ = 0;
  int n_merged_ = 0;
};

}  // namespace

Permutation amd_eliminate(const Pattern& pattern, const AmdSettings& settings,
                          EliminationCounters& counters) {
  return Elimination<MinimumDegree>(pattern, settings.dense_alpha, settings.aggressive)
      .run(counters);
}

Permutation amf_eliminate(const Pattern& pattern, const AmfSettings& settings,
                          EliminationCounters& counters) {
  return Elimination<MinimumFill>(pattern, settings.dense_alpha, /*aggressive=*/true).run(counters);
}

}  // namespace tivak::ordering::quotient_graph
