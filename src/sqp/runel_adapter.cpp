/*
 * Turns a problem stated through vector and matrix objects into flat arrays, placing the c rows
 * ahead of the d rows in values, bounds, Jacobian and multipliers alike. The constructor gathers
 * the bounds once, and each evaluation then wraps the flat x as a dense vector before calling the
 * problem. Results of an unexpected concrete type are refused through `require` before their data
 * are read. The one thing that evaluations keep in the adapter is the Jacobian's pattern, built on
 * first use and shared by later matrices.
 */
#include "sqp/runel_adapter.hpp"

#include <algorithm>

#include "common/error.hpp"
#include "common/numeric.hpp"
#include "linalg/dense_vector.hpp"
#include "linalg/expansion_matrix.hpp"

namespace velkin {
namespace {

/// Appends a bound for each position of the long space: its packed value, or else `absent`.
void scatter_bounds(const Vector& packed, const Matrix& expansion, double absent,
                    std::vector<double>& bounds) {
  const auto* values = packed.as<DenseVector>();
  const auto* places = dynamic_cast<const ExpansionMatrix*>(&expansion);
  require(values != nullptr, "RunelNlp bound accessors must return DenseVector");
  require(places != nullptr, "px_l / px_u / pd_l / pd_u must be ExpansionMatrix");
  require(values->dim() == places->n_cols(), "{} bounds for {} positions", values->dim(),
          places->n_cols());

  // What `bounds` already holds stays in front. With two zeros present, three rows and the single
  // packed value 5 for position 1, a lower bound array grows to 0, 0, −∞, 5, −∞.
  const std::size_t offset = bounds.size();
  bounds.resize(offset + places->n_rows(), absent);
  for (int k = 0; k < values->dim(); ++k) {
    bounds[offset + places->expanded_pos()[k]] = values->values()[k];
  }
}

/// Appends the `dim` values that `evaluate` writes into a vector.
template <class Evaluate>
void append_result(std::vector<double>& values, int dim, Evaluate evaluate) {
  // With no rows to fill, the problem's function is not called at all.
  if (dim == 0) return;
  DenseVector result(dim);
  evaluate(result);
  values.insert(values.end(), result.values().begin(), result.values().end());
}

std::shared_ptr<const GenTMatrix> as_triplets(const MatrixPtr& block) {
  auto triplets = std::dynamic_pointer_cast<const GenTMatrix>(block);
  require(triplets != nullptr, "RunelNlp::eval_jac_* must return GenTMatrix");
  return triplets;
}

/// The pattern of the blocks, one below the other.
GenTMatrixSpacePtr stacked_space(std::span<const std::shared_ptr<const GenTMatrix>> blocks,
                                 int n_cols) {
  std::vector<int> rows;
  std::vector<int> cols;
  int n_rows = 0;
  for (const auto& block : blocks) {
    // Shifting by the rows stacked so far leaves the index base as the blocks have it: below a
    // block of 2 rows, row 1 becomes row 3.
    for (const int row : block->irows()) rows.push_back(n_rows + row);
    cols.insert(cols.end(), block->jcols().begin(), block->jcols().end());
    n_rows += block->n_rows();
  }
  return GenTMatrixSpace::create(n_rows, n_cols, std::move(rows), std::move(cols));
}

}  // namespace

RunelNlpAdapter::RunelNlpAdapter(RunelNlp& nlp) : nlp_(nlp) {
  scatter_bounds(*nlp.x_l(), *nlp.px_l(), -kInfinity, bounds_.x_l);
  scatter_bounds(*nlp.x_u(), *nlp.px_u(), kInfinity, bounds_.x_u);
  // Equal sides of zero make each c row the equality c = 0. They must be set before the d bounds,
  // which are appended behind them.
  bounds_.g_l = bounds_.g_u = std::vector<double>(nlp.n_c(), 0.0);
  scatter_bounds(*nlp.d_l(), *nlp.pd_l(), -kInfinity, bounds_.g_l);
  scatter_bounds(*nlp.d_u(), *nlp.pd_u(), kInfinity, bounds_.g_u);
}

std::optional<std::vector<double>> RunelNlpAdapter::starting_x() {
  DenseVector x = DenseVector::filled(n(), 0.0);
  if (!nlp_.starting_x(x)) return std::nullopt;
  return x.values_copy();
}

SqpPoint RunelNlpAdapter::eval_functions(std::vector<double> x) {
  // Built before the next line moves x away.
  const DenseVector at = DenseVector::from_values(x);
  SqpPoint point{std::move(x), nlp_.eval_f(at), {}};
  append_result(point.g, nlp_.n_c(), [&](Vector& c) { nlp_.eval_c(at, c); });
  append_result(point.g, nlp_.n_d(), [&](Vector& d) { nlp_.eval_d(at, d); });
  return point;
}

SqpDerivatives RunelNlpAdapter::eval_derivatives(std::span<const double> x) {
  const DenseVector at = DenseVector::from_values(x);
  SqpDerivatives derivatives;
  append_result(derivatives.grad_f, n(), [&](Vector& out) { nlp_.eval_grad_f(at, out); });
  derivatives.jacobian = eval_jac(at);
  return derivatives;
}

std::shared_ptr<const GenTMatrix> RunelNlpAdapter::eval_jac(const Vector& x) {
  std::vector<std::shared_ptr<const GenTMatrix>> blocks;
  if (nlp_.n_c() > 0) blocks.push_back(as_triplets(nlp_.eval_jac_c(x)));
  if (nlp_.n_d() > 0) blocks.push_back(as_triplets(nlp_.eval_jac_d(x)));
  // Later blocks must list the same entries in the same order as the first ones, because their
  // values are matched to this pattern by place alone.
  if (!jacobian_space_) jacobian_space_ = stacked_space(blocks, n());

  std::vector<double> values;
  for (const auto& block : blocks) {
    values.insert(values.end(), block->values().begin(), block->values().end());
  }
  return std::make_shared<GenTMatrix>(jacobian_space_, values);
}

std::shared_ptr<const SymTMatrix> RunelNlpAdapter::eval_h(std::span<const double> x,
                                                          std::span<const double> lambda) {
  // Keeps the two slices below in range: with 2 rows in c and 3 in d, entries 0 to 1 go with c and
  // 2 to 4 with d.
  require(std::ssize(lambda) == m(), "{} multipliers for {} constraints", lambda.size(), m());
  auto hessian = std::dynamic_pointer_cast<const SymTMatrix>(
      nlp_.eval_h(DenseVector::from_values(x), DenseVector::from_values(lambda.first(nlp_.n_c())),
                  DenseVector::from_values(lambda.subspan(nlp_.n_c())), 1.0));
  require(hessian != nullptr, "RunelNlp::eval_h must return SymTMatrix");
  return hessian;
}

}  // namespace velkin
