#pragma once

#include <vector>

namespace velkin {

/// How the user's variables and constraints map to the method's: fixed variables are left out of
/// x, and g is split into equalities c and inequalities d. An "index" counts in the user's problem,
/// a "position" in x, c or d. Every list ascends.
struct NlpIndexMaps {
  /// In `x_position`: the variable is fixed and has no place in x.
  static constexpr int kRemoved = -1;

  std::vector<int> x_full_index;  ///< The index of each position of x.
  std::vector<int> fixed_index;
  std::vector<double> fixed_value;
  std::vector<int> x_position;  ///< The position of each index, or `kRemoved`.
  std::vector<int> x_l_index;   ///< The positions in x that have a lower bound.
  std::vector<int> x_u_index;   ///< The positions in x that have an upper bound.
  std::vector<int> c_rows;      ///< The index of each position of c.
  std::vector<int> d_rows;      ///< The index of each position of d.
  std::vector<int> d_l_index;   ///< The positions in d that have a lower bound.
  std::vector<int> d_u_index;   ///< The positions in d that have an upper bound.

  [[nodiscard]] int n() const { return static_cast<int>(x_position.size()); }
  [[nodiscard]] int m() const { return n_eq() + n_ineq(); }
  [[nodiscard]] int n_x() const { return static_cast<int>(x_full_index.size()); }
  [[nodiscard]] int n_fixed() const { return static_cast<int>(fixed_index.size()); }
  [[nodiscard]] int n_eq() const { return static_cast<int>(c_rows.size()); }
  [[nodiscard]] int n_ineq() const { return static_cast<int>(d_rows.size()); }
};

}  // namespace velkin
