#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"

namespace tivak::ordering {

/// Why an ordering gave no permutation.
struct OrderingError {
  enum class Kind { InvalidGraph, NotSymmetric, WorkspaceOverflow, Disconnected, Internal };

  Kind kind;
  std::string_view detail = {};  ///< A constant text; only `Internal` has one.

  [[nodiscard]] std::string message() const;
};

/// What minimum degree and minimum fill report.
struct EliminationCounters {
  std::uint64_t lnz = 0;      ///< Predicted entries of L below the diagonal (an upper bound).
  std::uint64_t nms_lu = 0;   ///< Predicted multiply-subtract pairs of an LU factorisation.
  std::uint64_t nms_ldl = 0;  ///< The same for LDL^T.
  int ncmpa = 0;              ///< Compactions of the work array.
  int n_mass = 0;             ///< Variables eliminated together with a pivot.
  int n_merged = 0;           ///< Supervariables merged into another.
  int n_dense = 0;            ///< Dense rows, ordered last.
};

/// What the nested dissections report, summed over all their steps.
struct DissectionCounters {
  std::int64_t components = 0;          ///< Connected components of the dissected graph.
  std::int64_t bisections = 0;          ///< Multilevel bisections.
  std::int64_t levels = 0;              ///< Coarsening levels.
  std::int64_t two_hop_stages = 0;      ///< Coarsening levels that needed two-hop matching.
  std::int64_t fm_passes_allowed = 0;   ///< Pass limits of the FM refinements.
  std::int64_t separator_vertices = 0;  ///< Zero when nothing was dissected.
  std::int64_t leaves = 0;              ///< Subgraphs ordered by minimum degree.

  std::int64_t merged_vertices = 0;       ///< ScotchND: vertices that compression removed.
  std::int64_t reduced_vertices = 0;      ///< KahipND: vertices handed to the dissection.
  std::int64_t max_refined_vertices = 0;  ///< KahipND: largest graph that was refined by flow.
};

/// The time of an ordering and the counters of its family; the other family's stay zero.
struct OrderingStats {
  std::uint64_t elapsed_us = 0;
  EliminationCounters elimination;
  DissectionCounters dissection;
};

/// Entry k is the vertex at position k.
using Permutation = std::vector<int>;

struct Ordering {
  Permutation perm;
  OrderingStats stats;
};

/// How a claimed permutation of 0 … n − 1 fails to be one.
struct PermutationFault {
  enum class Kind { WrongLength, OutOfRange, Repeated };
  Kind kind;
  std::size_t position = 0;  ///< Of the first entry that is out of range or seen before.
};

/// The first fault of `perm`, whose entries are taken in order, in one pass; none for a
/// permutation of 0 … n − 1.
[[nodiscard]] std::optional<PermutationFault> permutation_fault(std::span<const int> perm,
                                                                std::size_t n);

/// What an ordering says when the permutation that it made is none.
struct PermutationGuard {
  std::string_view wrong_length;
  std::string_view out_of_range;
  std::string_view repeated;
};

template <class T>
using Result = velkin::Expected<T, OrderingError>;

/// An `Internal` error with the guard's text for the fault of `perm`, if it has one.
[[nodiscard]] Result<void> check_permutation(std::span<const int> perm, std::size_t n,
                                             const PermutationGuard& guard);

/// `perm`, if it is a permutation of 0 … n − 1, else the error of `check_permutation`.
[[nodiscard]] Result<Permutation> guarded(Permutation perm, std::size_t n,
                                          const PermutationGuard& guard);

}  // namespace tivak::ordering
