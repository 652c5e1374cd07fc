// The way between the user's numbering and units and those of the methods: starting values go one
// way, results the other.

#include <algorithm>
#include <functional>
#include <string_view>

#include "nlp/orig_runel_nlp.hpp"
#include "nlp/starting_values.hpp"

namespace velkin {
namespace {

/// The entries of the argument `name`, which must be dense and have `dim` of them.
std::span<const double> entries_of(const Vector& v, std::size_t dim, std::string_view name) {
  // Returns before the type is looked at, so an empty argument may be a vector of any kind.
  if (dim == 0) return {};
  const auto* dense = v.as<DenseVector>();
  if (dense == nullptr) fail("OrigRunelNlp expects DenseVector for {}", name);
  require(dense->values().size() == dim, "OrigRunelNlp expects {} entries for {}", dim, name);
  return dense->values();
}

/// full[rows[k]] ← apply(v[k], the factor of row k).
template <class Apply>
void scatter_rows(const Vector& v, std::string_view name, std::span<const int> rows,
                  std::span<const double> factors, Apply apply, std::span<double> full) {
  // Entries of `full` outside `rows` are left as they are, which lets two calls, one for c and one
  // for d, fill the same vector.
  const std::span<const double> values = entries_of(v, rows.size(), name);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    full[rows[k]] = apply(values[k], row_factor(factors, k));
  }
}

std::vector<double> lift_bound_multipliers(const NlpIndexMaps& maps, const Vector& z,
                                           std::string_view name, std::span<const int> positions) {
  // Starts from zeros, so variables without this bound, and fixed ones, report a multiplier of 0.
  // With `positions` {1} and `x_full_index` {0, 2, 3}, the first entry of z lands in `full[2]`.
  std::vector<double> full(maps.n());
  const std::span<const double> values = entries_of(z, positions.size(), name);
  for (std::size_t k = 0; k < values.size(); ++k) full[maps.x_full_index[positions[k]]] = values[k];
  return full;
}

/// out[k] ← value_at(indices[k]).
template <class ValueAt>
void fill_from(std::span<const int> indices, Vector& out, ValueAt value_at) {
  // `value_at` receives the element of `indices`, not the counter k, so each caller decides what
  // its index list refers to.
  require(out.dim() == std::ssize(indices), "OrigRunelNlp: {} starting values do not fit into {}",
          indices.size(), out.dim());
  std::ranges::transform(indices, as_dense(out).values_for_overwrite().begin(), value_at);
}

}  // namespace

bool OrigRunelNlp::starting_x(Vector& x) {
  const std::optional<std::vector<double>> x0 = adapter_.starting_x();
  // On either failure x is left untouched.
  if (!x0 || x.as<DenseVector>() == nullptr) return false;
  fill_from(maps().x_full_index, x, [&](int i) { return (*x0)[i]; });
  return true;
}

bool OrigRunelNlp::starting_constraint_multipliers(Vector& y_c, Vector& y_d) {
  const auto start = StartingValues::read(adapter_.tnlp(), adapter_.info(),
                                          StartingValues::Request::ConstraintMultipliers);
  if (!start) return false;
  // The scaled problem weighs the objective by s and a row by its factor r, so the user's
  // multiplier λ becomes s·λ/r. With s = 0.1, λ = 30 and r = 0.5 that is 6, and
  // `unscaled_lambda_to_full` leads back: 6 · 0.5 / 0.1 = 30.
  const auto reduce = [&](std::span<const int> rows, std::span<const double> factors, Vector& y) {
    fill_from(rows, y, [&](int row) { return scaling_.objective * start->lambda[row]; });
    if (!factors.empty()) y.element_wise_divide(DenseVector::from_values(factors));
  };
  reduce(maps().c_rows, scaling_.c, y_c);
  reduce(maps().d_rows, scaling_.d, y_d);
  return true;
}

bool OrigRunelNlp::starting_bound_multipliers(Vector& z_l, Vector& z_u, Vector& v_l, Vector& v_u) {
  const auto start = StartingValues::read(adapter_.tnlp(), adapter_.info(),
                                          StartingValues::Request::BoundMultipliers);
  DenseVector y_c(n_c());
  DenseVector y_d(n_d());
  // Both kinds of starting values are obtained before anything is written, so a false result
  // leaves all four outputs unchanged.
  if (!start || !starting_constraint_multipliers(y_c, y_d)) return false;

  const NlpIndexMaps& index = maps();
  const double s = scaling_.objective;
  // k is a position in x and needs `x_full_index` to reach the user's entry. Only the objective's
  // factor applies, as the variables are not scaled.
  fill_from(index.x_l_index, z_l, [&](int k) { return s * start->z_l[index.x_full_index[k]]; });
  fill_from(index.x_u_index, z_u, [&](int k) { return s * start->z_u[index.x_full_index[k]]; });
  // Stationarity in the slacks: y_d = v_u − v_l.
  const std::span<const double> y = y_d.values();
  // y = -4 gives 4 in v_l and 0 in v_u. A row without the bound in question has no entry there, so
  // its part is dropped.
  fill_from(index.d_l_index, v_l, [&](int k) { return std::max(0.0, -y[k]); });
  fill_from(index.d_u_index, v_u, [&](int k) { return std::max(0.0, y[k]); });
  return true;
}

std::vector<double> OrigRunelNlp::lift_x_to_full(const Vector& x) const {
  std::vector<double> full(maps().n());
  const std::span<const double> values = entries_of(x, n_x(), "x");
  for (std::size_t k = 0; k < values.size(); ++k) full[maps().x_full_index[k]] = values[k];
  // The loop fills only the variables that are in x; the fixed ones are still 0 until this call.
  adapter_.set_fixed_variables(full);
  return full;
}

// Undoes the row factors but not the objective's: this is the form `eval_h` hands to the user,
// while `unscaled_lambda_to_full` removes the rest.
std::vector<double> OrigRunelNlp::lift_lambda_to_full(const Vector& y_c, const Vector& y_d) const {
  std::vector<double> lambda(maps().m());
  scatter_rows(y_c, "y_c", maps().c_rows, scaling_.c, std::multiplies<>(), lambda);
  scatter_rows(y_d, "y_d", maps().d_rows, scaling_.d, std::multiplies<>(), lambda);
  return lambda;
}

// Divides where `eval_c` and `eval_d` multiplied. The right-hand side of an equality is not added
// back, so c = 1 with a factor of 0.5 gives 2 for its row.
std::vector<double> OrigRunelNlp::full_constraint_values(const Vector& c, const Vector& d) const {
  std::vector<double> g(maps().m());
  scatter_rows(c, "c", maps().c_rows, scaling_.c, std::divides<>(), g);
  scatter_rows(d, "d", maps().d_rows, scaling_.d, std::divides<>(), g);
  return g;
}

// The result still carries the objective's factor; `finalize_solution_z_l` takes it out.
std::vector<double> OrigRunelNlp::full_bound_multipliers_lower(const Vector& z_l) const {
  return lift_bound_multipliers(maps(), z_l, "z_l", maps().x_l_index);
}

std::vector<double> OrigRunelNlp::full_bound_multipliers_upper(const Vector& z_u) const {
  return lift_bound_multipliers(maps(), z_u, "z_u", maps().x_u_index);
}

std::vector<double> OrigRunelNlp::in_user_units(std::vector<double> multipliers) const {
  // Division by a zero factor would leave infinities or NaN, so the multipliers are returned as
  // they are. A negative factor reverses their signs.
  if (scaling_.objective == 0.0) return multipliers;
  for (double& multiplier : multipliers) multiplier /= scaling_.objective;
  return multipliers;
}

std::vector<double> OrigRunelNlp::unscaled_lambda_to_full(const Vector& y_c,
                                                          const Vector& y_d) const {
  return in_user_units(lift_lambda_to_full(y_c, y_d));
}

std::vector<double> OrigRunelNlp::finalize_solution_z_l(const Vector& z_l) const {
  // Needed besides the check in `entries_of`, which lets an empty vector of another type pass.
  require(z_l.as<DenseVector>() != nullptr,
          "OrigRunelNlp::finalize_solution_z_l expects DenseVector");
  return in_user_units(full_bound_multipliers_lower(z_l));
}

std::vector<double> OrigRunelNlp::finalize_solution_z_u(const Vector& z_u) const {
  require(z_u.as<DenseVector>() != nullptr,
          "OrigRunelNlp::finalize_solution_z_u expects DenseVector");
  return in_user_units(full_bound_multipliers_upper(z_u));
}

// Gives no position for an index outside the user's range or for a variable that was removed from
// x.
std::optional<int> OrigRunelNlp::reduced_x_index(int index) const {
  if (index < 0 || index >= maps().n()) return std::nullopt;
  const int position = maps().x_position[index];
  if (position == NlpIndexMaps::kRemoved) return std::nullopt;
  return position;
}

std::optional<int> OrigRunelNlp::c_position(int index) const {
  const std::vector<int>& rows = maps().c_rows;
  // The binary search needs `c_rows` in ascending order. It stops at the first row not below
  // `index`, so the comparison that follows is what rejects inequalities.
  const auto found = std::lower_bound(rows.begin(), rows.end(), index);
  if (found == rows.end() || *found != index) return std::nullopt;
  return static_cast<int>(found - rows.begin());
}

// The way back from `reduced_x_index`; here a position out of range is an error of the caller, not
// an empty answer.
int OrigRunelNlp::full_x_index(int position) const {
  require(position >= 0 && position < n_x(), "OrigRunelNlp: x has no position {}", position);
  return maps().x_full_index[position];
}

}  // namespace velkin
