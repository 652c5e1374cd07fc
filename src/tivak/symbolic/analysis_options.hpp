#pragma once

#include <cstdint>
#include <memory>

namespace tivak {

class PhaseProfile;

enum class Choice : std::uint8_t { Off, On, Auto };

/// The settings of the symbolic analysis.
struct AnalysisOptions {
  int nemin = 16;                ///< Neighbouring supernodes with fewer columns are merged.
  int leaf_max_rows = 16;        ///< The most rows of a small leaf.
  int leaf_max_cols = 8;         ///< The most columns of a small leaf.
  int leaf_group_budget = 4096;  ///< The most entries of a group of small leaves, as full squares.
  std::shared_ptr<PhaseProfile> profile = nullptr;  ///< Receives the time of each phase, if set.
  Choice preprocess = Choice::Auto;  ///< Keep the pairs of a matching together in the ordering.
  Choice renumber = Choice::Auto;    ///< Move small supernodes next to their parents.
};

}  // namespace tivak
