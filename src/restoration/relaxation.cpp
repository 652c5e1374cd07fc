/*
 * Splits each constraint residual into relaxations n and p that absorb it exactly, applying one
 * scalar closed form entry by entry, first for the equalities and then for the inequalities.
 */
#include "restoration/relaxation.hpp"

#include <cmath>

#include "common/error.hpp"

namespace velkin {
namespace {

void set_pair(CompoundVector& x, RelaxationBlocks blocks, const Vector& residuals, double mu,
              double rho) {
  const std::span<const double> values = as_dense(residuals).values();
  const std::span<double> n = x.comp_mut(blocks.n).values_for_overwrite();
  const std::span<double> p = x.comp_mut(blocks.p).values_for_overwrite();
  require(n.size() == values.size(), "{} relaxations for {} constraints", n.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Relaxation relaxation = resto_relaxation_closed_form(values[i], mu, rho);
    n[i] = relaxation.n;
    p[i] = relaxation.p;
  }
}

}  // namespace

Relaxation resto_relaxation_closed_form(double residual, double mu, double rho) {
  // The smaller one is a + r − |residual|/2, written so that the last two terms do not cancel.
  const double a = mu / (2 * rho);
  const double half = std::abs(residual) / 2;
  const double r = std::hypot(a, half);
  // With mu = 8, rho = 1 and residual 6: a = 4, half = 3, r = 5, so small = 4 + 4·(4/8) = 6 and
  // large = 12, and 6 + 6 − 12 = 0. Dividing before multiplying avoids forming a·a, which could
  // underflow or overflow. r is 0 only if a and half both are, where the quotient would be 0/0.
  const double small = r == 0 ? 0.0 : a + a * (a / (r + half));
  const double large = small + std::abs(residual);
  return residual >= 0 ? Relaxation{small, large} : Relaxation{large, small};
}

void set_relaxations(CompoundVector& x, const Vector& c, const Vector& d_minus_s, double mu,
                     double rho) {
  set_pair(x, kRelaxC, c, mu, rho);
  set_pair(x, kRelaxD, d_minus_s, mu, rho);
}

}  // namespace velkin
