/*
 * Runs an optimisation with a hook that computes sensitivities at convergence, and returns them
 * beside the solver's status. The hook writes to shared outputs that the driver takes after the
 * solve; if it was not called, they are all absent. The parametric step comes first, then the
 * reduced Hessian and its eigendecomposition, and a step or Hessian that cannot be computed ends
 * the work there.
 */
#include "sensitivity/convenience.hpp"

#include "common/error.hpp"
#include "observability/log.hpp"
#include "sensitivity/boundcheck.hpp"
#include "sensitivity/eigen.hpp"
#include "sensitivity/sens_application.hpp"

namespace velkin {
namespace {

/// What has been computed so far, after a warning that says why the rest is not.
SensOutputs refused(std::string_view what, std::string_view why, SensOutputs outputs = {}) {
  VELKIN_WARN(logging::kAlgorithm, "solve_with_sens: no {}, because {}", what, why);
  return outputs;
}

SensOutputs sensitivity_at_convergence(const SensOptions& options, const ConvergedRun& run) {
  const std::vector<int>& pins = options.pin_constraint_indices;
  SensApplication sens(run.context, run.n_user);
  SensOutputs outputs;

  if (options.deltas) {
    auto step_of_all = sens.parametric_step(pins, *options.deltas);
    if (!step_of_all) return refused("parametric step", step_of_all.error());
    outputs.dx_full = *std::move(step_of_all);
    // This is a view into `dx_full`, so clamping alters the full step as well, and the user's step
    // below is derived from the clamped values. Only the x block is clamped.
    const std::span<double> step = *outputs.dx_full;
    if (options.sens_bound_eps) {
      clamp_step_to_bounds(run.context->cq(), sens.backsolver().block(step, Part::X),
                           *options.sens_bound_eps);
    }
    outputs.dx = sens.user_step(step);
  }

  if (options.compute_reduced_hessian) {
    auto hessian = sens.compute_reduced_hessian(pins, options.obj_scal);
    // Hands over the outputs so far, so a parametric step already computed survives the failure.
    if (!hessian) return refused("reduced Hessian", hessian.error(), std::move(outputs));
    outputs.reduced_hessian = *std::move(hessian);
  }
  if (outputs.reduced_hessian && options.rh_eigendecomp) {
    EigenDecomposition eigen = jacobi_eigen(*outputs.reduced_hessian, pins.size());
    outputs.reduced_hessian_eigenvalues = std::move(eigen.values);
    outputs.reduced_hessian_eigenvectors = std::move(eigen.vectors);
  }
  return outputs;
}

}  // namespace

SensResult solve_with_sens_driver(const SensOptions& options, RunelApplication& application,
                                  const std::shared_ptr<TNLP>& tnlp) {
  if (options.deltas) {
    // Checked ahead of the solve, so that a mismatch does not cost a whole run.
    require(options.deltas->size() == options.pin_constraint_indices.size(),
            "deltas.len() ({}) must equal pin_constraint_indices.len() ({})",
            options.deltas->size(), options.pin_constraint_indices.size());
  }
  // The hook stays installed after this call, so it shares what it writes to.
  const auto outputs = std::make_shared<SensOutputs>();
  // `options` is captured by value for the same reason: the caller's object may be gone when the
  // hook runs again.
  application.set_post_convergence_hook([options, outputs](const ConvergedRun& run) {
    *outputs = sensitivity_at_convergence(options, run);
  });
  const ApplicationReturnStatus status = application.optimize_tnlp(tnlp);
  return {status, std::move(*outputs)};
}

}  // namespace velkin
