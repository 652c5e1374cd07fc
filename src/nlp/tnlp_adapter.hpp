#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "common/expected.hpp"
#include "common/solver_exception.hpp"
#include "nlp/nlp_index_maps.hpp"
#include "nlp/tnlp.hpp"

namespace velkin {

/// The bounds of a problem as it reports them.
struct NlpBounds {
  /// Nothing if the problem refuses. `info` must have dimensions that are not negative.
  [[nodiscard]] static std::optional<NlpBounds> read(TNLP& tnlp, const NlpInfo& info);

  std::vector<double> x_l;
  std::vector<double> x_u;
  std::vector<double> g_l;
  std::vector<double> g_u;
};

/// How bounds are understood.
struct BoundRules {
  /// Keep a fixed variable in x, between two equal bounds, instead of removing it.
  bool relax_fixed = false;
  double lower_inf = -1e19;  ///< A lower bound at or below this is absent.
  double upper_inf = 1e19;   ///< An upper bound at or above this is absent.
};

/// A user's problem whose dimensions and bounds have been checked and classified.
class TNLPAdapter {
 public:
  /// Fixed variables are kept after all if removing them would leave more equalities than
  /// variables. Every error means that the problem's definition is invalid.
  static Expected<TNLPAdapter, SolverException> create(std::shared_ptr<TNLP> tnlp,
                                                       const BoundRules& rules = {});

  [[nodiscard]] TNLP& tnlp() const { return *tnlp_; }
  [[nodiscard]] const NlpInfo& info() const { return info_; }
  [[nodiscard]] const NlpBounds& bounds() const { return bounds_; }
  [[nodiscard]] const NlpIndexMaps& maps() const { return maps_; }

  /// The problem's starting point for all its variables, with each removed variable at its value.
  [[nodiscard]] std::optional<std::vector<double>> starting_x() const;
  /// Sets the removed variables of `x` to their values.
  void set_fixed_variables(std::span<double> x) const;

 private:
  TNLPAdapter(std::shared_ptr<TNLP> tnlp, const NlpInfo& info, NlpBounds bounds, NlpIndexMaps maps);

  std::shared_ptr<TNLP> tnlp_;
  NlpInfo info_;
  NlpBounds bounds_;
  NlpIndexMaps maps_;
};

}  // namespace velkin
