#pragma once

#include <optional>

#include "algorithm/mu/barrier_rules.hpp"

/// Rules that propose mu = σ·(average complementarity). The third, and the default, is
/// `QualityFunctionOracle`.
namespace velkin {

class PdSearchDirCalc;
class RunelCalculatedQuantities;
struct RunelData;

/// The LOQO rule: σ grows from 0 to 0.8 as the smallest complementarity product falls behind the
/// average.
[[nodiscard]] double loqo_mu_oracle(const MuRange& range, double avrg_compl, double min_compl);

/// Mehrotra's rule: σ is the cube of the factor by which the longest affine step would reduce the
/// average complementarity. Nothing when that step cannot be computed.
[[nodiscard]] std::optional<double> probing_calculate_mu(const MuRange& range, RunelData& data,
                                                         RunelCalculatedQuantities& cq,
                                                         PdSearchDirCalc& search_dir);

}  // namespace velkin
