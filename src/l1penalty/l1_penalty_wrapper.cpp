/*
 * Poses an inner problem to a solver with slack variables appended, by forwarding each callback
 * and writing the slack entries itself. `create` fixes the dimensions, the penalised rows and the
 * slack starts once. After that, the callbacks cut the variable and Jacobian arrays with `split`,
 * give the front to the inner problem and fill the tail. They all rely on one order: with k
 * penalised rows, slack i and slack k + i belong to `penalized_rows_[i]`. The weight enters only
 * the objective and its gradient, so `begin_run` can change it between runs without a rebuild.
 * `finalize_solution` then records the figures that the accessors report.
 */
#include "l1penalty/l1_penalty_wrapper.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "common/error.hpp"
#include "nlp/derivative_structures.hpp"
#include "nlp/hand_back.hpp"
#include "nlp/starting_values.hpp"
#include "nlp/tnlp_adapter.hpp"

namespace velkin {
namespace {

/// How far inside its bound a slack starts.
constexpr double kSlackStartMargin = 1e-4;

std::vector<int> finite_equalities(const NlpBounds& bounds) {
  std::vector<int> rows;
  for (int row = 0; row < std::ssize(bounds.g_l); ++row) {
    // The comparison is exact, so a row with even slightly different bounds counts as a range and
    // gets no slacks. Equal infinite bounds are left out because a residual against them would not
    // be finite.
    if (std::isfinite(bounds.g_l[row]) && bounds.g_l[row] == bounds.g_u[row]) rows.push_back(row);
  }
  return rows;
}

/// Slacks (p, n) that take up the violation at the starting point, where that can be evaluated.
std::vector<double> starting_slacks(TNLP& inner, const NlpInfo& info, const NlpBounds& bounds,
                                    std::span<const int> rows) {
  // Both slacks of a row begin at the margin, which cancels in −p + n. With two rows and residuals
  // 3 and −2, slacks[0] becomes 3.0001 and slacks[3] becomes 2.0001, so both relaxed rows hold at
  // the start.
  std::vector<double> slacks(2 * rows.size(), kSlackStartMargin);
  if (rows.empty()) return slacks;
  const auto start = StartingValues::read(inner, info, StartingValues::Request::X);
  std::vector<double> g(info.m);
  // A missing starting point or a failed evaluation is no error here: the margins alone serve as
  // the start.
  if (!start || !inner.eval_g(start->x, true, g)) return slacks;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double residual = g[rows[i]] - bounds.g_l[rows[i]];
    // One row with an infinite or NaN residual keeps its margins and does not spoil the starts of
    // the others.
    if (std::isfinite(residual)) slacks[residual > 0 ? i : rows.size() + i] += std::abs(residual);
  }
  return slacks;
}

}  // namespace

std::shared_ptr<L1PenaltyWrapper> L1PenaltyWrapper::create(std::shared_ptr<TNLP> inner,
                                                           double rho) {
  const std::optional<NlpInfo> info = inner->get_nlp_info();
  if (!info || info->n < 1 || info->m < 0) return nullptr;
  const std::optional<NlpBounds> bounds = NlpBounds::read(*inner, *info);
  // An index just beyond the inner problem would later pass for that of a slack.
  if (!bounds || !DerivativeStructures::read(*inner, *info)) return nullptr;

  std::vector<int> rows = finite_equalities(*bounds);
  // Both n and the Jacobian's entry count grow by twice the number of rows. Subtracting from the
  // largest int first tests this for the larger of the two without overflowing.
  const int room = std::numeric_limits<int>::max() - std::max(info->n, info->nnz_jac_g);
  if (2 * std::ssize(rows) > room) return nullptr;
  // This may evaluate the inner constraints, so it has to come before `inner` is moved into the
  // wrapper.
  std::vector<double> slacks = starting_slacks(*inner, *info, *bounds, rows);
  return std::make_shared<L1PenaltyWrapper>(Key{}, std::move(inner), *info, std::move(rows),
                                            std::move(slacks), rho);
}

L1PenaltyWrapper::L1PenaltyWrapper(Key, std::shared_ptr<TNLP> inner, const NlpInfo& info,
                                   std::vector<int> penalized_rows, std::vector<double> slack_start,
                                   double rho)
    : inner_(std::move(inner)),
      info_(info),
      penalized_rows_(std::move(penalized_rows)),
      slack_start_(std::move(slack_start)),
      rho_(rho) {}

// Without this call the weight given to `create` stays in force. The results are cleared so that a
// run that ends before `finalize_solution` does not show the figures of the one before.
void L1PenaltyWrapper::begin_run(double rho) {
  rho_ = rho;
  last_solution_.reset();
  last_slack_sum_ = kNaN;
  last_max_violation_ = kNaN;
  last_max_multiplier_ = 0.0;
}

template <class T>
L1PenaltyWrapper::Split<T> L1PenaltyWrapper::split(std::span<T> array, int inner_count) const {
  // The same tail length fits variables and Jacobian entries, because each slack occurs in exactly
  // one row. With 3 inner variables and 2 penalised rows, 7 entries are expected and cut into 3
  // and 4.
  const std::size_t expected = inner_count + slack_start_.size();
  require(array.size() == expected, "L1PenaltyWrapper: an array has {} entries instead of {}",
          array.size(), expected);
  return {array.first(inner_count), array.subspan(inner_count)};
}

std::optional<NlpInfo> L1PenaltyWrapper::get_nlp_info() {
  // The inner problem is asked again only to learn whether it still answers. The sizes come from
  // the copy taken in `create`, which the rows and the slack starts were made for.
  if (!inner_->get_nlp_info()) return std::nullopt;
  NlpInfo info = info_;
  info.n += 2 * penalized_row_count();
  info.nnz_jac_g += 2 * penalized_row_count();
  return info;
}

bool L1PenaltyWrapper::get_bounds_info(std::span<double> x_l, std::span<double> x_u,
                                       std::span<double> g_l, std::span<double> g_u) {
  const auto lower = split_variables(x_l);
  const auto upper = split_variables(x_u);
  // The slacks add columns but no rows, so the constraint bounds go through uncut.
  if (!inner_->get_bounds_info(lower.inner, upper.inner, g_l, g_u)) return false;
  std::ranges::fill(lower.slacks, 0.0);
  std::ranges::fill(upper.slacks, kInfinity);
  return true;
}

bool L1PenaltyWrapper::get_starting_point(const StartingPoint& start) {
  const auto x = split_variables(start.x);
  // The copy keeps all other fields of the request. Only the arrays with one entry per variable
  // are narrowed to the inner problem's share.
  StartingPoint inner_start = start;
  inner_start.x = x.inner;
  inner_start.z_l = split_variables(start.z_l).inner;
  inner_start.z_u = split_variables(start.z_u).inner;
  if (!inner_->get_starting_point(inner_start)) return false;
  std::ranges::copy(slack_start_, x.slacks.begin());
  return true;
}

std::optional<double> L1PenaltyWrapper::eval_f(std::span<const double> x, bool new_x) {
  const auto [inner_x, slacks] = split_variables(x);
  const std::optional<double> f = inner_->eval_f(inner_x, new_x);
  if (!f) return std::nullopt;
  // The slacks are summed with their signs, which keeps the value consistent with the constant
  // gradient `rho_` even where a slack is slightly negative.
  return *f + rho_ * std::accumulate(slacks.begin(), slacks.end(), 0.0);
}

bool L1PenaltyWrapper::eval_grad_f(std::span<const double> x, bool new_x,
                                   std::span<double> gradient) {
  const auto parts = split_variables(gradient);
  if (!inner_->eval_grad_f(split_variables(x).inner, new_x, parts.inner)) return false;
  std::ranges::fill(parts.slacks, rho_);
  return true;
}

bool L1PenaltyWrapper::eval_g(std::span<const double> x, bool new_x, std::span<double> g) {
  const auto [inner_x, slacks] = split_variables(x);
  require(std::ssize(g) == info_.m, "L1PenaltyWrapper: g has {} entries instead of {}", g.size(),
          info_.m);
  if (!inner_->eval_g(inner_x, new_x, g)) return false;
  const int k = penalized_row_count();
  for (int i = 0; i < k; ++i) {
    double& row = g[penalized_rows_[i]];
    // The inner value is already in place and is shifted by −p + n. For g = 5, p = 3 and n = 0 the
    // solver sees 2; rows without slacks stay as evaluated.
    row = (row - slacks[i]) + slacks[k + i];
  }
  return true;
}

bool L1PenaltyWrapper::eval_jac_g(Structure structure) {
  const auto rows = split(structure.rows, info_.nnz_jac_g);
  const auto cols = split(structure.cols, info_.nnz_jac_g);
  if (!inner_->eval_jac_g(Structure{rows.inner, cols.inner})) return false;
  const int base = index_base(info_.index_style);
  const int k = penalized_row_count();
  // Row p_i and row n_i are the same, while the columns simply count on after the inner variables.
  // For n = 3, base 0 and penalised rows 1 and 4, the entries are (1,3), (4,4), (1,5), (4,6).
  for (int i = 0; i < k; ++i) rows.slacks[i] = rows.slacks[k + i] = penalized_rows_[i] + base;
  std::iota(cols.slacks.begin(), cols.slacks.end(), info_.n + base);
  return true;
}

bool L1PenaltyWrapper::eval_jac_g(std::span<const double> x, bool new_x, std::span<double> values) {
  const auto parts = split(values, info_.nnz_jac_g);
  if (!inner_->eval_jac_g(split_variables(x).inner, new_x, parts.inner)) return false;
  // The signs must follow the order of the structure above: first every p with −1, then every n
  // with +1.
  std::ranges::fill(parts.slacks.first(penalized_rows_.size()), -1.0);
  std::ranges::fill(parts.slacks.last(penalized_rows_.size()), 1.0);
  return true;
}

// The slacks enter linearly, so the Hessian is that of the inner problem.
bool L1PenaltyWrapper::eval_h(Structure structure) { return inner_->eval_h(structure); }

bool L1PenaltyWrapper::eval_h(std::span<const double> x, bool new_x, std::span<const double> lambda,
                              bool new_lambda, std::span<double> values, double obj_factor) {
  // No row was added, so `lambda` fits the inner problem as it is, and `values` needs no room for
  // slacks.
  return inner_->eval_h(split_variables(x).inner, new_x, lambda, new_lambda, values, obj_factor);
}

void L1PenaltyWrapper::finalize_solution(const FinalSolution& solution) {
  const std::span<const double> slacks = split_variables(std::span(solution.x)).slacks;
  // Relaxed bounds leave idle slacks slightly negative. Many of those could hide a violated row.
  last_slack_sum_ = 0.0;
  for (const double slack : slacks) last_slack_sum_ += max_or_nan(0.0, slack);

  last_max_violation_ = 0.0;
  last_max_multiplier_ = 0.0;
  const int k = penalized_row_count();
  for (int i = 0; i < k; ++i) {
    // The difference is taken because both slacks of a row may be positive: p = 3.0001 and n =
    // 0.0001 mean a violation of 3, though they add 3.0002 to the slack sum.
    last_max_violation_ = max_or_nan(last_max_violation_, std::abs(slacks[i] - slacks[k + i]));
    // `std::fmax` returns its other operand when one is NaN, so a NaN multiplier leaves the
    // maximum unchanged.
    last_max_multiplier_ =
        std::fmax(last_max_multiplier_, std::abs(solution.lambda.at(penalized_rows_[i])));
  }

  // Shortening the copies is enough to remove the slacks, since they lie behind the inner
  // variables. What `hand_back` returns is kept as the last solution.
  FinalSolution without_slacks = solution;
  without_slacks.x.resize(info_.n);
  without_slacks.z_l.resize(info_.n);
  without_slacks.z_u.resize(info_.n);
  last_solution_ = hand_back(*inner_, std::move(without_slacks));
}

}  // namespace velkin
