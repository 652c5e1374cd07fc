#pragma once

#include <optional>

#include "tivak/scaling/scaling.hpp"
#include "tivak/scaling/scaling_cache.hpp"
#include "tivak/settings.hpp"
#include "tivak/sharing.hpp"

namespace tivak {

/// Which scaling the calls on one pattern start from, and the matching scaling kept for later
/// values, while it suits them.
class ScalingChoice {
 public:
  /// Whether the kept scaling suits these values: then the call starts from it.
  [[nodiscard]] bool reuses(const CscMatrix& matrix) const {
    return cache_ && cache_->suits(matrix);
  }
  [[nodiscard]] ScalingOutcome reused() const {
    return {.factors = cache_->factors(), .method = ScalingMethod::Mc64};
  }

  /// The scaling of a call that does not reuse one, by the settings and what `Auto` was settled to.
  /// `matching` is one of these values, if the analysis made it.
  [[nodiscard]] Result<ScalingOutcome> fresh(const CscMatrix& matrix,
                                             const SolverSettings& settings, bool dense_path,
                                             const Mc64Result* matching,
                                             const Sharing& sharing) const;

  /// Settles what `Auto` means for the pattern, by the kind of scaling that decided the first call,
  /// and keeps a scaling that came from a perfect matching.
  void learn(const CscMatrix& matrix, const SolverSettings& settings, ScalingKind kind,
             const ScalingOutcome& used);

 private:
  [[nodiscard]] ScalingMethod method(const SolverSettings& settings) const {
    return auto_choice_.value_or(settings.scaling);
  }

  std::optional<ScalingMethod> auto_choice_;  ///< For the pattern.
  std::optional<ScalingCache> cache_;         ///< For the pattern, while it suits the values.
};

}  // namespace tivak
