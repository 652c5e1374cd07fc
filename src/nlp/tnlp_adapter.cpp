/*
 * Checks a user's problem once and sorts its variables and constraints into index maps. The
 * factory reads the dimensions, then the bounds, rejects ranges that admit no number, and
 * classifies the rest; only then does it construct the adapter. Afterwards the maps serve to put
 * the removed variables back into a point that has all the user's variables.
 */
#include "nlp/tnlp_adapter.hpp"

#include <fmt/core.h>

#include <cmath>
#include <string_view>
#include <utility>

#include "common/number_format.hpp"
#include "nlp/starting_values.hpp"

namespace velkin {
namespace {

/// The first range of `what` whose lower bound exceeds its upper one.
std::optional<SolverException> find_inconsistent(std::string_view what,
                                                 std::span<const double> lower,
                                                 std::span<const double> upper) {
  // Equal bounds pass, since they describe a fixed variable or an equality. `upper` must be at
  // least as long as `lower`.
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (lower[i] > upper[i]) {
      return SolverException(
          ExceptionKind::InconsistentBounds,
          format_text(
              "There are inconsistent bounds on {} {}: lower = {:>25.16e} and upper = {:>25.16e}.",
              what, i, lower[i], upper[i]));
    }
  }
  return std::nullopt;
}

/// The first variable whose bounds are the same infinity, and so admit no number.
std::optional<SolverException> find_fixed_at_infinity(const NlpBounds& bounds) {
  // An infinity equals itself, so the check for crossed bounds lets such a pair through.
  // Classification could then record an infinite value for a fixed variable.
  for (std::size_t i = 0; i < bounds.x_l.size(); ++i) {
    if (bounds.x_l[i] == bounds.x_u[i] && std::isinf(bounds.x_l[i])) {
      return SolverException(ExceptionKind::InconsistentBounds,
                             format_text("Variable {} is fixed at {}.", i, bounds.x_l[i]));
    }
  }
  return std::nullopt;
}

// Goes through variables and rows in the user's order, so positions ascend with user indices. With
// default rules and variable bounds [0, 1], [2, 2] and [-1e19, 5], variable 1 is removed with
// value 2, variables 0 and 2 get positions 0 and 1, x_l_index becomes {0} and x_u_index {0, 1}.
NlpIndexMaps classify_bounds(const NlpBounds& bounds, const BoundRules& rules) {
  NlpIndexMaps maps;
  const int n = static_cast<int>(bounds.x_l.size());
  maps.x_position.assign(n, NlpIndexMaps::kRemoved);
  for (int i = 0; i < n; ++i) {
    const bool fixed = bounds.x_l[i] == bounds.x_u[i];
    if (fixed && !rules.relax_fixed) {
      maps.fixed_index.push_back(i);
      maps.fixed_value.push_back(bounds.x_l[i]);
      continue;
    }
    // Taken before the variable is appended, so the count so far is its position.
    const int position = maps.n_x();
    maps.x_position[i] = position;
    maps.x_full_index.push_back(i);
    // A kept fixed variable needs both bounds even beyond the limits: one fixed at 1e20 would
    // otherwise lose its upper bound under the default limit of 1e19 and could move upward.
    if (fixed || bounds.x_l[i] > rules.lower_inf) maps.x_l_index.push_back(position);
    if (fixed || bounds.x_u[i] < rules.upper_inf) maps.x_u_index.push_back(position);
  }

  const int m = static_cast<int>(bounds.g_l.size());
  for (int row = 0; row < m; ++row) {
    if (bounds.g_l[row] == bounds.g_u[row]) {
      maps.c_rows.push_back(row);
      continue;
    }
    // A row without finite limits still gets a position in d, but enters neither bound list.
    const int position = maps.n_ineq();
    maps.d_rows.push_back(row);
    if (bounds.g_l[row] > rules.lower_inf) maps.d_l_index.push_back(position);
    if (bounds.g_u[row] < rules.upper_inf) maps.d_u_index.push_back(position);
  }
  return maps;
}

Unexpected<SolverException> invalid_tnlp(std::string message) {
  return {SolverException(ExceptionKind::InvalidTnlp, std::move(message))};
}

}  // namespace

std::optional<NlpBounds> NlpBounds::read(TNLP& tnlp, const NlpInfo& info) {
  NlpBounds bounds{std::vector<double>(info.n), std::vector<double>(info.n),
                   std::vector<double>(info.m), std::vector<double>(info.m)};
  if (!tnlp.get_bounds_info(bounds.x_l, bounds.x_u, bounds.g_l, bounds.g_u)) return std::nullopt;
  return bounds;
}

Expected<TNLPAdapter, SolverException> TNLPAdapter::create(std::shared_ptr<TNLP> tnlp,
                                                           const BoundRules& rules) {
  // Written so that a NaN limit fails too: it would make every bound count as absent.
  if (!(rules.lower_inf < rules.upper_inf)) {
    return Unexpected{SolverException(
        ExceptionKind::OptionInvalid,
        R"(Option "nlp_lower_bound_inf" must be smaller than "nlp_upper_bound_inf".)")};
  }
  const std::optional<NlpInfo> info = tnlp->get_nlp_info();
  if (!info) return invalid_tnlp("TNLP::get_nlp_info returned None.");
  // The dimensions size the bound vectors, so they must be checked before the bounds are read: a
  // negative count would turn into a huge unsigned size.
  if (info->n < 1) {
    return invalid_tnlp(fmt::format("TNLP::get_nlp_info reported n = {} (must be > 0).", info->n));
  }
  if (info->m < 0) {
    return invalid_tnlp(fmt::format("TNLP::get_nlp_info reported m = {} (must be ≥ 0).", info->m));
  }

  std::optional<NlpBounds> bounds = NlpBounds::read(*tnlp, *info);
  if (!bounds) return invalid_tnlp("TNLP::get_bounds_info returned false.");
  if (auto error = find_inconsistent("variable", bounds->x_l, bounds->x_u)) {
    return Unexpected{std::move(*error)};
  }
  if (auto error = find_inconsistent("constraint function", bounds->g_l, bounds->g_u)) {
    return Unexpected{std::move(*error)};
  }
  if (auto error = find_fixed_at_infinity(*bounds)) return Unexpected{std::move(*error)};

  NlpIndexMaps maps = classify_bounds(*bounds, rules);
  // With three variables, two of them fixed, and two equalities, removal would leave one variable
  // for two equations, so everything is classified again with the fixed ones kept. If all
  // variables are fixed, n_x is 0 and they stay removed.
  if (maps.n_fixed() > 0 && maps.n_x() > 0 && maps.n_eq() > maps.n_x()) {
    BoundRules keep_fixed = rules;
    keep_fixed.relax_fixed = true;
    maps = classify_bounds(*bounds, keep_fixed);
  }
  return TNLPAdapter(std::move(tnlp), *info, std::move(*bounds), std::move(maps));
}

TNLPAdapter::TNLPAdapter(std::shared_ptr<TNLP> tnlp, const NlpInfo& info, NlpBounds bounds,
                         NlpIndexMaps maps)
    : tnlp_(std::move(tnlp)), info_(info), bounds_(std::move(bounds)), maps_(std::move(maps)) {}

// The problem fills in all its variables and may give a fixed one some other value, so the fixed
// values are written last.
std::optional<std::vector<double>> TNLPAdapter::starting_x() const {
  auto start = StartingValues::read(*tnlp_, info_, StartingValues::Request::X);
  if (!start) return std::nullopt;
  set_fixed_variables(start->x);
  // A member of a local is not moved implicitly; without the move the vector would be copied.
  return std::move(start->x);
}

// `x` is in the user's numbering and needs all n entries. Fixed variables that were kept are not
// touched.
void TNLPAdapter::set_fixed_variables(std::span<double> x) const {
  for (int k = 0; k < maps_.n_fixed(); ++k) x[maps_.fixed_index[k]] = maps_.fixed_value[k];
}

}  // namespace velkin
