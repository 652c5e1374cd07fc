#pragma once

#include "restoration/resto_layout.hpp"

namespace velkin {

struct Relaxation {
  double n;
  double p;
};

/// The minimiser of rho·(n + p) − mu·(log n + log p) subject to residual + n − p = 0. For mu > 0
/// both are positive, however large the residual.
[[nodiscard]] Relaxation resto_relaxation_closed_form(double residual, double mu, double rho);

/// Sets the four relaxation blocks of `x` to the closed form for the outer problem's residuals.
void set_relaxations(CompoundVector& x, const Vector& c, const Vector& d_minus_s, double mu,
                     double rho);

}  // namespace velkin
