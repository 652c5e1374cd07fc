#include "algorithm/infeasibility_verdict.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "linalg/dense_vector.hpp"
#include "linalg/expansion_matrix.hpp"
#include "linalg/matrix.hpp"
#include "nlp/runel_nlp.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

/// A row whose violation is at most this fraction of the largest counts as met: a minimiser of the
/// ℓ1 violation meets some rows only up to the rounding of the run that found it.
constexpr double kMetFraction = 1e-4;
/// A variable this close to a bound, relative to max(1, |bound|), may not move past it.
constexpr double kAtBoundTol = 1e-6;

/// Each entry of `values` at the positions of `expansion`, and `absent` elsewhere.
std::vector<double> expanded(const Vector& values, const Matrix& expansion, int dim,
                             double absent) {
  std::vector<double> full(dim, absent);
  const auto& positions = dynamic_cast<const ExpansionMatrix&>(expansion).expanded_pos();
  const std::span<const double> entries = as_dense(values).values();
  for (std::size_t k = 0; k < positions.size(); ++k) full[positions[k]] = entries[k];
  return full;
}

double factor_of(std::span<const double> factors, std::size_t row) {
  return factors.empty() ? 1.0 : factors[row];
}

/// The rows of one kind at x: their violation in the user's units, and how much room each has.
struct RowSet {
  std::vector<double> violation = {};    ///< Signed: negative below the lower bound.
  std::vector<double> below_upper = {};  ///< In the user's units; infinite without an upper bound.
  std::vector<double> above_lower = {};
  std::span<const double> factors;
  std::shared_ptr<const Matrix> jacobian;

  [[nodiscard]] double largest() const {
    double amax = 0.0;
    for (const double r : violation) amax = max_or_nan(amax, std::abs(r));
    return amax;
  }

  /// The largest |∂(row)/∂x|, for the rows in the user's units or scaled.
  [[nodiscard]] double jacobian_amax(bool in_user_units) const {
    DenseVector rows(static_cast<int>(violation.size()));
    jacobian->compute_row_amax(rows, true);
    double amax = 0.0;
    const std::span<const double> values = rows.values();
    for (std::size_t i = 0; i < values.size(); ++i) {
      amax = max_or_nan(amax, in_user_units ? values[i] / factor_of(factors, i) : values[i]);
    }
    return amax;
  }
};

RowSet equality_rows(RunelNlp& nlp, const Vector& x) {
  RowSet rows{.factors = nlp.c_scaling(), .jacobian = nlp.eval_jac_c(x)};
  DenseVector c(nlp.n_c());
  nlp.eval_c(x, c);
  const std::span<const double> values = c.values();
  for (std::size_t i = 0; i < values.size(); ++i) {
    rows.violation.push_back(values[i] / factor_of(rows.factors, i));
  }
  rows.below_upper.assign(values.size(), 0.0);
  rows.above_lower.assign(values.size(), 0.0);
  return rows;
}

RowSet inequality_rows(RunelNlp& nlp, const Vector& x) {
  RowSet rows{.factors = nlp.d_scaling(), .jacobian = nlp.eval_jac_d(x)};
  const int m = nlp.n_d();
  DenseVector d(m);
  nlp.eval_d(x, d);
  const std::vector<double> lower = expanded(*nlp.d_l(), *nlp.pd_l(), m, -kInfinity);
  const std::vector<double> upper = expanded(*nlp.d_u(), *nlp.pd_u(), m, kInfinity);
  const std::span<const double> values = d.values();
  for (int i = 0; i < m; ++i) {
    const double factor = factor_of(rows.factors, i);
    const double value = values[i];
    const double missed = value < lower[i] ? value - lower[i] : std::max(value - upper[i], 0.0);
    rows.violation.push_back(missed / factor);
    rows.below_upper.push_back((upper[i] - value) / factor);
    rows.above_lower.push_back((value - lower[i]) / factor);
  }
  return rows;
}

/// Largest entry of g that a step within the bounds of x could use: at a lower bound only a
/// negative entry (the step −g would raise x), at an upper bound only a positive one.
double projected_amax(RunelNlp& nlp, const Vector& x, const DenseVector& g) {
  const int n = nlp.n_x();
  const std::vector<double> lower = expanded(*nlp.x_l(), *nlp.px_l(), n, -kInfinity);
  const std::vector<double> upper = expanded(*nlp.x_u(), *nlp.px_u(), n, kInfinity);
  const std::span<const double> point = as_dense(x).values();
  const std::span<const double> slope = g.values();
  const auto within_reach = [](double gap, double bound) {
    return std::isfinite(bound) && gap <= kAtBoundTol * std::max(1.0, std::abs(bound));
  };
  double amax = 0.0;
  for (int j = 0; j < n; ++j) {
    double usable = slope[j];
    if (within_reach(point[j] - lower[j], lower[j])) usable = std::min(usable, 0.0);
    if (within_reach(upper[j] - point[j], upper[j])) usable = std::max(usable, 0.0);
    amax = max_or_nan(amax, std::abs(usable));
  }
  return amax;
}

/// Σ weight_i·∇(row i), with the weights given per row of the user's units (`in_user_units`) or per
/// scaled row.
DenseVector weighted_gradient(RunelNlp& nlp, const RowSet& c_rows, std::span<const double> w_c,
                              const RowSet& d_rows, std::span<const double> w_d,
                              bool in_user_units) {
  const auto scaled = [in_user_units](const RowSet& rows, std::span<const double> w) {
    DenseVector out(static_cast<int>(w.size()));
    std::span<double> values = out.values_for_overwrite();
    for (std::size_t i = 0; i < w.size(); ++i) {
      values[i] = in_user_units ? w[i] / factor_of(rows.factors, i) : w[i];
    }
    return out;
  };
  DenseVector g(nlp.n_x());
  c_rows.jacobian->trans_mult_vector(1.0, scaled(c_rows, w_c), 0.0, g);
  d_rows.jacobian->trans_mult_vector(1.0, scaled(d_rows, w_d), 1.0, g);
  return g;
}

/// The weight of a row in a subgradient of the ℓ1 violation: its sign where it is violated, else
/// the restoration's weight within the range that the row's bounds allow.
double l1_weight(double violation, double below_upper, double above_lower, double multiplier,
                 double met) {
  if (violation > met) return 1.0;
  if (violation < -met) return -1.0;
  const double low = above_lower <= met ? -1.0 : 0.0;
  const double high = below_upper <= met ? 1.0 : 0.0;
  return std::clamp(multiplier, low, high);
}

std::vector<double> l1_weights(const RowSet& rows, const Vector& multipliers, double penalty,
                               double met) {
  const std::span<const double> y = as_dense(multipliers).values();
  std::vector<double> w(rows.violation.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    w[i] =
        l1_weight(rows.violation[i], rows.below_upper[i], rows.above_lower[i], y[i] / penalty, met);
  }
  return w;
}

}  // namespace

ViolationReport violation_report(RunelNlp& nlp, const Vector& x, const RowWeights* weights) {
  const RowSet c_rows = equality_rows(nlp, x);
  const RowSet d_rows = inequality_rows(nlp, x);
  ViolationReport report{.violation = max_or_nan(c_rows.largest(), d_rows.largest())};
  if (!(report.violation > 0.0)) return report;

  const auto rate = [&](const DenseVector& g, bool in_user_units) {
    const double jacobian_amax =
        max_or_nan(c_rows.jacobian_amax(in_user_units), d_rows.jacobian_amax(in_user_units));
    // A slope is small against the Jacobian's own size, but not below the size 1: a row of tiny
    // slopes has to be carried far to meet its bounds, and is infeasible nearby.
    return projected_amax(nlp, x, g) / max_or_nan(1.0, jacobian_amax);
  };

  // The gradient of ½‖violation‖², divided by the largest violation.
  const auto normalised = [&report](const RowSet& rows) {
    std::vector<double> w(rows.violation);
    for (double& entry : w) entry /= report.violation;
    return w;
  };
  report.stationarity = rate(
      weighted_gradient(nlp, c_rows, normalised(c_rows), d_rows, normalised(d_rows), true), true);

  if (weights != nullptr) {
    // The restoration weighs the scaled rows, so the rate is taken over them: a minimiser of a
    // weighted ℓ1 norm of the violation is as much a local minimiser of the violation.
    const double met = kMetFraction * report.violation;
    const DenseVector g =
        weighted_gradient(nlp, c_rows, l1_weights(c_rows, weights->y_c, weights->penalty, met),
                          d_rows, l1_weights(d_rows, weights->y_d, weights->penalty, met), false);
    report.stationarity = std::fmin(report.stationarity, rate(g, false));
  }
  return report;
}

bool is_locally_infeasible_at(RunelNlp& nlp, const Vector& x,
                              const InfeasibilityTolerances& tolerances,
                              const RowWeights* weights) {
  // Only a restoration problem has other variables, and its relaxations can meet every row.
  if (x.as<DenseVector>() == nullptr) return false;
  const ViolationReport report = violation_report(nlp, x, weights);
  VELKIN_DEBUG(logging::kAlgorithm,
               "local infeasibility test: violation {:.3e}, stationarity {:.3e}", report.violation,
               report.stationarity);
  return report.violation > tolerances.violation && report.stationarity <= tolerances.stationarity;
}

}  // namespace velkin
