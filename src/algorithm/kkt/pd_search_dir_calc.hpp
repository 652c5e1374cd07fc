#pragma once

#include <array>
#include <optional>

#include "algorithm/iterates_vector.hpp"

namespace velkin {

class PdFullSpaceSolver;
class RunelCalculatedQuantities;
struct RunelData;

/// Computes the four kinds of step at the current iterate. A failure leaves the stored directions
/// as they were.
class PdSearchDirCalc {
 public:
  /// The solver must outlive this object.
  PdSearchDirCalc(PdFullSpaceSolver& pd_solver, bool mehrotra_algorithm)
      : pd_solver_(pd_solver), mehrotra_algorithm_(mehrotra_algorithm) {}

  /// `data.delta` ← the Newton step of the barrier problem. Mehrotra's corrector is added when it
  /// is switched on and the affine direction of this iterate is at hand.
  [[nodiscard]] bool compute_search_direction(RunelData& data, RunelCalculatedQuantities& cq);

  /// The Newton step with the given values in place of c and d − s.
  [[nodiscard]] std::optional<IteratesVector> compute_soc_step(RunelData& data,
                                                               RunelCalculatedQuantities& cq,
                                                               const Vector& c_soc,
                                                               const Vector& dms_soc);

  /// `data.delta_aff` ← the Newton step for mu = 0.
  [[nodiscard]] bool compute_affine_direction(RunelData& data, RunelCalculatedQuantities& cq);

  /// `data.delta_cen` ← what the Newton step gains when mu goes from 0 to the average
  /// complementarity.
  [[nodiscard]] bool compute_centering_direction(RunelData& data, RunelCalculatedQuantities& cq);

 private:
  using IterateTags = std::array<Tag, kParts.size()>;

  [[nodiscard]] static IterateTags tags_of(const IteratesVector& iterate);
  [[nodiscard]] const IteratesVector* corrector_direction(const RunelData& data) const;

  PdFullSpaceSolver& pd_solver_;
  bool mehrotra_algorithm_;
  IterateTags affine_origin_{};  ///< The iterate to which `data.delta_aff` belongs.
};

}  // namespace velkin
