/*
 * Builds the solver settings from environment variables, keeping a default or a fallback where a
 * variable is unset or unusable.
 */
#include "tivak/capi_settings.hpp"

#include <cmath>

#include "common/environment.hpp"

namespace tivak {
namespace {

constexpr double kFallbackPivtol = 0.01;

/// The value of a variable, if it is a finite number that is not negative.
std::optional<double> env_magnitude(const char* name) {
  const std::optional<double> value = velkin::env_double(name);
  return value && std::isfinite(*value) && *value >= 0.0 ? value : std::nullopt;
}

// An empty optional differs from 0.0 and passes through as empty, so zero and unset both mean
// none.
std::optional<double> unless_zero(std::optional<double> value) {
  return value != 0.0 ? value : std::nullopt;
}

ScalingMethod scaling_from_environment() {
  const std::optional<std::string> name = velkin::env_text("TIVAK_SCALING");
  if (name == "mc64") return ScalingMethod::Mc64;
  if (name == "infnorm") return ScalingMethod::InfNorm;
  if (name == "identity") return ScalingMethod::Identity;
  // An unset variable and an unknown name both end here.
  return ScalingMethod::Auto;
}

}  // namespace

SolverSettings settings_from_environment() {
  SolverSettings settings;
  settings.scaling = scaling_from_environment();
  // An accepted value, 0 included, sets the tolerance and leaves `fallback_pivtol` as it was. A
  // negative or infinite one counts as unset, and then only the fallback is set.
  if (const std::optional<double> pivtol = env_magnitude("TIVAK_PIVTOL")) {
    settings.dense.pivtol = *pivtol;
  } else {
    settings.fallback_pivtol = kFallbackPivtol;
  }
  settings.static_pivot = unless_zero(env_magnitude("TIVAK_STATIC_PIVOT"));
  settings.warn_partial_singular = velkin::env_bool("TIVAK_WARN_PARTIAL_SINGULAR").value_or(false);
  settings.parallel = velkin::env_bool("TIVAK_PARALLEL").value_or(true);
  return settings;
}

}  // namespace tivak
