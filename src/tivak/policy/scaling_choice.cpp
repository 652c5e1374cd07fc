/*
 * Computes a call's scaling by the settled method, or by the settings until one is settled, and
 * afterwards learns what later calls on the pattern should start from.
 */
#include "tivak/policy/scaling_choice.hpp"

#include "tivak/trace.hpp"

namespace tivak {

Result<ScalingOutcome> ScalingChoice::fresh(const CscMatrix& matrix, const SolverSettings& settings,
                                            bool dense_path, const Mc64Result* matching,
                                            const Sharing& sharing) const {
  ScalingMethod chosen = method(settings);
  // Only an unsettled Auto gives way here; a method that was set or settled stands, even on the
  // dense path.
  if (dense_path && chosen == ScalingMethod::Auto) chosen = ScalingMethod::InfNorm;
  auto scaling = compute_scaling(matrix, chosen, settings.external_scaling, matching, sharing);
  if (scaling && scaling->kind == ScalingKind::ImperfectMatching &&
      settings.warn_partial_singular) {
    print_line(
        "warning: MC64 matching left {} of {} variables unmatched; scaling is identity on those "
        "rows/columns",
        scaling->unmatched, matrix.n());
  }
  return scaling;
}

void ScalingChoice::learn(const CscMatrix& matrix, const SolverSettings& settings, ScalingKind kind,
                          const ScalingOutcome& used) {
  if (method(settings) == ScalingMethod::Auto) {
    auto_choice_ =
        kind == ScalingKind::InfNormFallback ? ScalingMethod::InfNorm : quick_scaling_test(matrix);
  }
  // An imperfect matching is not kept: reusing it would hide that the matrix is singular.
  cache_.reset();
  // The method is asked again after Auto may have been settled above, so a call that has just
  // settled on Mc64 can already leave its factors in the cache.
  if (settings.reuse_scaling && kind == ScalingKind::Plain &&
      method(settings) == ScalingMethod::Mc64) {
    cache_.emplace(matrix, used.factors);
  }
}

}  // namespace tivak
