/*
 * Evaluates the restoration problem by passing the first block of a compound vector to the outer
 * problem and adding the terms of the relaxations. The constructor builds bounds, expansions and
 * scaling once. A matrix evaluation copies the outer triplet values to the front of a new matrix
 * and fills in the entries appended behind them. The sparsity structures come from the first
 * evaluation and are reused, so the outer problem must keep the number and order of its triplets.
 * The proximity weight is read from the followed data at each use, so objective, gradient and
 * Hessian change with mu even at a fixed x.
 */
#include "restoration/resto_nlp.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "algorithm/runel_data.hpp"
#include "common/error.hpp"
#include "linalg/compound_matrix.hpp"
#include "linalg/identity_matrix.hpp"

namespace velkin {
namespace {

const CompoundVector& blocks_of(const Vector& x) {
  const auto* blocks = x.as<CompoundVector>();
  if (blocks == nullptr) fail("RestoRunelNlp::Nlp expected a CompoundVector argument");
  return *blocks;
}

const DenseVector& x_orig(const Vector& x) { return blocks_of(x).comp(kOrigBlock); }

// The relaxed matrix is made by copying triplet values, so no other storage format will do.
// `operation` names the caller in the error message.
const GenTMatrix& jacobian_triplets(const Matrix& jacobian, const char* operation) {
  const auto* triplets = jacobian.as<GenTMatrix>();
  if (triplets == nullptr) {
    fail("RestoRunelNlp::{}: orig Jacobian must be a GenTMatrix in v0.1", operation);
  }
  return *triplets;
}

std::vector<int> block_dims(const CompoundVectorSpace& space) {
  std::vector<int> dims;
  for (const auto& block : space.comp_spaces()) dims.push_back(block->dim());
  return dims;
}

/// The outer problem's lower bounds, then 0 for every relaxation.
VectorPtr lower_bounds(const RunelNlp& orig_nlp) {
  // The first block counts bounds, not variables, so it can be shorter than the outer x.
  auto bounds = std::make_shared<CompoundVector>(
      make_resto_space(orig_nlp.x_l()->dim(), orig_nlp.n_c(), orig_nlp.n_d()));
  bounds->set(0.0);
  bounds->comp_mut(kOrigBlock).copy(*orig_nlp.x_l());
  return bounds;
}

// Maps the stacked lower bounds to their variables: rows are split like x, columns like the
// bounds. With 3 variables of which 2 have a lower bound, one equality and no inequality, the rows
// are {3, 1, 1, 0, 0} and the columns {2, 1, 1, 0, 0}. Every relaxation entry has a bound, hence
// the identities.
MatrixPtr lower_expansion(MatrixPtr orig_px_l, const std::vector<int>& x_dims) {
  std::vector<int> bound_dims = x_dims;
  bound_dims[kOrigBlock] = orig_px_l->n_cols();
  auto expansion = std::make_shared<CompoundMatrix>(CompoundMatrixSpace{x_dims, bound_dims});
  expansion->set_comp(kOrigBlock, kOrigBlock, std::move(orig_px_l));
  for (const int block : kRelaxationBlocks) {
    expansion->set_comp(block, block, std::make_shared<IdentityMatrix>(x_dims[block]));
  }
  return expansion;
}

// The relaxations have no upper bounds, so one block column is enough and the rows below the first
// block stay unset. This fits `x_u`, which is the outer problem's vector unchanged.
MatrixPtr upper_expansion(MatrixPtr orig_px_u, const std::vector<int>& x_dims) {
  auto expansion =
      std::make_shared<CompoundMatrix>(CompoundMatrixSpace{x_dims, {orig_px_u->n_cols()}});
  expansion->set_comp(kOrigBlock, 0, std::move(orig_px_u));
  return expansion;
}

/// rows ← rows + n − p.
void add_relaxation(const Vector& x, RelaxationBlocks blocks, Vector& rows) {
  const CompoundVector& parts = blocks_of(x);
  rows.add_two_vectors(1.0, parts.comp(blocks.n), -1.0, parts.comp(blocks.p), 1.0);
}

/// One-based positions, to which diagonals can be appended.
struct Positions {
  explicit Positions(const TripletPattern& pattern)
      : irows(pattern.irows().begin(), pattern.irows().end()),
        jcols(pattern.jcols().begin(), pattern.jcols().end()) {}

  // Appends (i, columns_before + i) for i from 1 to `length`: a length of 3 after 5 columns gives
  // (1, 6), (2, 7) and (3, 8).
  void append_diagonal(int length, int columns_before) {
    for (int i = 1; i <= length; ++i) {
      irows.push_back(i);
      jcols.push_back(columns_before + i);
    }
  }

  std::vector<int> irows;
  std::vector<int> jcols;
};

/// Copies `head` to the front of `values`, and returns the `tail_size` places that are left.
std::span<double> fill_head(std::span<double> values, std::span<const double> head, int tail_size) {
  // The cached structure was sized by the first evaluation. With another count of outer values,
  // the tail would no longer line up with the appended positions.
  require(values.size() == head.size() + tail_size,
          "RestoRunelNlp: the structure of an outer matrix has changed");
  std::ranges::copy(head, values.begin());
  return values.last(tail_size);
}

}  // namespace

// The expansions are built from `x_space_`, so that member must stay declared before them.
RestoRunelNlp::RestoRunelNlp(RunelNlp& orig_nlp, const Vector& x_ref, RestoWeights weights)
    : orig_nlp_(orig_nlp),
      weights_(weights),
      x_ref_(DenseVector::new_copy_of(x_ref)),
      dr2_x_(x_ref.dim()),
      x_space_(make_resto_space(orig_nlp.n_x(), orig_nlp.n_c(), orig_nlp.n_d())),
      x_l_(lower_bounds(orig_nlp)),
      px_l_(lower_expansion(orig_nlp.px_l(), block_dims(*x_space_))),
      px_u_(upper_expansion(orig_nlp.px_u(), block_dims(*x_space_))) {
  require(x_ref.dim() == orig_nlp.n_x(), "RestoRunelNlp: a reference point of dimension {} for {}",
          x_ref.dim(), orig_nlp.n_x());
  std::ranges::transform(x_ref_.values(), dr2_x_.values_for_overwrite().begin(), [](double x) {
    // A reference entry of 4 gives 1/4, stored as 1/16. Entries of magnitude up to 1, zero
    // included, give 1, which avoids a division by zero and measures small variables by absolute
    // distance.
    const double dr = 1.0 / std::fmax(std::abs(x), 1.0);
    return dr * dr;
  });
}

// Without followed data the proximity term vanishes. With eta = 1 and mu = 0.01 the weight is 0.1.
double RestoRunelNlp::proximity_weight() const {
  return data_ != nullptr ? weights_.eta * std::sqrt(data_->mu) : 0.0;
}

double RestoRunelNlp::eval_f(const Vector& x) {
  const CompoundVector& parts = blocks_of(x);
  // Guards the loop below, which indexes three spans by the length of the first.
  x_ref_.require_same_layout(x_orig(x));
  double relaxation = 0.0;
  for (const int block : kRelaxationBlocks) relaxation += parts.comp(block).sum();

  const std::span<const double> point = x_orig(x).values();
  const std::span<const double> x_ref = x_ref_.values();
  const std::span<const double> dr2 = dr2_x_.values();
  double distance_squared = 0.0;
  for (std::size_t i = 0; i < point.size(); ++i) {
    const double offset = point[i] - x_ref[i];
    distance_squared += dr2[i] * offset * offset;
  }
  return weights_.rho * relaxation + 0.5 * proximity_weight() * distance_squared;
}

void RestoRunelNlp::eval_grad_f(const Vector& x, Vector& out) {
  CompoundVector& gradient = as_compound(out);
  DenseVector& proximity = gradient.comp_mut(kOrigBlock);
  // The final 0 discards what `out` held before. The ½ of the objective cancels the 2 from the
  // square, so the result is weight·D²·(x − x_ref).
  proximity.add_two_vectors(1.0, x_orig(x), -1.0, x_ref_, 0.0);
  proximity.element_wise_multiply(dr2_x_);
  proximity.scal(proximity_weight());
  for (const int block : kRelaxationBlocks) gradient.comp_mut(block).set(weights_.rho);
}

// The outer values must be written first, because the relaxation is added to them. A row with c =
// 3 becomes 0 when n = 0 and p = 3.
void RestoRunelNlp::eval_c(const Vector& x, Vector& out) {
  orig_nlp_.eval_c(x_orig(x), out);
  add_relaxation(x, kRelaxC, out);
}

void RestoRunelNlp::eval_d(const Vector& x, Vector& out) {
  orig_nlp_.eval_d(x_orig(x), out);
  add_relaxation(x, kRelaxD, out);
}

MatrixPtr RestoRunelNlp::eval_jac_c(const Vector& x) {
  const MatrixPtr orig = orig_nlp_.eval_jac_c(x_orig(x));
  return relaxed_jacobian(jacobian_triplets(*orig, "eval_jac_c"), orig_nlp_.n_x(), jac_c_space_);
}

// The blocks n_c and p_c lie between x and n_d, hence the 2·n_c extra columns. With 4 variables, 2
// equalities and 1 inequality, n_d is column 9 and p_d column 10.
MatrixPtr RestoRunelNlp::eval_jac_d(const Vector& x) {
  const MatrixPtr orig = orig_nlp_.eval_jac_d(x_orig(x));
  return relaxed_jacobian(jacobian_triplets(*orig, "eval_jac_d"), orig_nlp_.n_x() + 2 * n_c(),
                          jac_d_space_);
}

/// [J, I, −I], where the identities follow `columns_before` columns.
MatrixPtr RestoRunelNlp::relaxed_jacobian(const GenTMatrix& orig, int columns_before,
                                          GenTMatrixSpacePtr& space) const {
  const int m = orig.n_rows();
  // Positions are built only once for each Jacobian; later calls just fill new values into the
  // same space.
  if (!space) {
    Positions positions(*orig.space());
    positions.append_diagonal(m, columns_before);
    positions.append_diagonal(m, columns_before + m);
    space =
        GenTMatrixSpace::create(m, n_x(), std::move(positions.irows), std::move(positions.jcols));
  }
  auto jacobian = std::make_shared<GenTMatrix>(space);
  const std::span<double> identities = fill_head(jacobian->values_mut(), orig.values(), 2 * m);
  // The tail follows the order in which the diagonals were appended: m entries for n, then m for
  // p.
  std::ranges::fill(identities.first(m), 1.0);
  std::ranges::fill(identities.last(m), -1.0);
  return jacobian;
}

SymMatrixPtr RestoRunelNlp::eval_h(const Vector& x, const Vector& y_c, const Vector& y_d,
                                   double obj_factor) {
  // The outer objective gets the factor 0, since the restoration objective replaces it. The
  // relaxations enter the constraints linearly and add no curvature, so the multipliers can be
  // passed on as they are.
  const SymMatrixPtr curvature = orig_nlp_.eval_h(x_orig(x), y_c, y_d, 0.0);
  const auto* orig = curvature->as<SymTMatrix>();
  if (orig == nullptr) fail("RestoRunelNlp::eval_h: orig Hessian must be a SymTMatrix in v0.1");
  const int n = orig->dim();
  if (!h_space_) {
    Positions positions(*orig->space());
    // An outer diagonal entry may now be listed twice; in triplet form the two values add up.
    positions.append_diagonal(n, 0);
    h_space_ =
        SymTMatrixSpace::create(n_x(), std::move(positions.irows), std::move(positions.jcols));
  }
  auto hessian = std::make_shared<SymTMatrix>(h_space_);
  const std::span<double> diagonal = fill_head(hessian->values_mut(), orig->values(), n);
  // `obj_factor` reaches only the proximity term, the one part of the restoration objective with
  // second derivatives.
  const double weight = obj_factor * proximity_weight();
  std::ranges::transform(dr2_x_.values(), diagonal.begin(),
                         [&](double dr2) { return weight * dr2; });
  return hessian;
}

}  // namespace velkin
