/*
 * Asks the user's problem for the positions of its derivative entries and turns them into checked,
 * zero-based ones. The Jacobian is read first and any trouble with it ends the reading; the
 * Hessian follows and may be missing. Both pass through the same check, which uses the index base
 * that the problem declared.
 */
#include "nlp/derivative_structures.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/large_vector.hpp"

namespace velkin {
namespace {

TripletPlaces with_room_for(int count) { return {filled_large(count, 0), filled_large(count, 0)}; }

/// Makes the places zero-based, or names the first that lies outside the matrix.
std::optional<SolverException> rebase(TripletPlaces& places, std::string_view matrix, int n_rows,
                                      int n_cols, int base) {
  // Subtracting the base, rather than adding it to the count, cannot overflow once the first test
  // has passed. With base 1 and count 3, index 3 passes as 2 < 3, and index 4 fails.
  const auto inside = [base](int index, int count) {
    return index >= base && index - base < count;
  };
  for (int t = 0; t < places.size(); ++t) {
    int& row = places.rows[t];
    int& col = places.cols[t];
    if (!inside(row, n_rows) || !inside(col, n_cols)) {
      return SolverException(ExceptionKind::InvalidTnlp,
                             fmt::format("Triplet {} at ({}, {}) lies outside the {} x {} {}.", t,
                                         row, col, n_rows, n_cols, matrix));
    }
    // Shifted only after the check, so the message above shows the position in the user's own
    // numbering. On an error the earlier triplets are already shifted, and the callers drop the
    // arrays.
    row -= base;
    col -= base;
  }
  return std::nullopt;
}

}  // namespace

Expected<TripletPlaces, SolverException> DerivativeStructures::read_jacobian(TNLP& tnlp,
                                                                             const NlpInfo& info) {
  // Checked before the count is used to size the arrays.
  if (info.nnz_jac_g < 0) {
    return Unexpected{SolverException(
        ExceptionKind::InvalidTnlp,
        fmt::format("TNLP::get_nlp_info reported nnz_jac_g = {} (must be ≥ 0).", info.nnz_jac_g))};
  }
  TripletPlaces jacobian = with_room_for(info.nnz_jac_g);
  if (!tnlp.eval_jac_g(Structure{jacobian.rows, jacobian.cols})) {
    return Unexpected{SolverException(ExceptionKind::InternalAbort,
                                      "TNLP::eval_jac_g(Structure) returned false")};
  }
  if (auto error = rebase(jacobian, "Jacobian", info.m, info.n, index_base(info.index_style))) {
    return Unexpected{std::move(*error)};
  }
  return jacobian;
}

Expected<DerivativeStructures, SolverException> DerivativeStructures::read(TNLP& tnlp,
                                                                           const NlpInfo& info) {
  auto jacobian = read_jacobian(tnlp, info);
  if (!jacobian) return Unexpected{jacobian.error()};
  const int base = index_base(info.index_style);

  TripletPlaces hessian = with_room_for(std::max(info.nnz_h_lag, 0));
  // Asked also when empty: a problem without a Hessian refuses, while a linear one gives none.
  if (!tnlp.eval_h(Structure{hessian.rows, hessian.cols})) {
    // Unlike a refused Jacobian this is no error, and the arrays are dropped unchecked.
    return DerivativeStructures{*std::move(jacobian), std::nullopt};
  }
  // The Hessian is square in the variables, so n bounds both indices. Entries of either triangle
  // pass.
  if (auto error = rebase(hessian, "Hessian", info.n, info.n, base)) {
    return Unexpected{std::move(*error)};
  }
  return DerivativeStructures{*std::move(jacobian), std::move(hessian)};
}

}  // namespace velkin
