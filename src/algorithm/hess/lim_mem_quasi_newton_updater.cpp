#include "algorithm/hess/lim_mem_quasi_newton_updater.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/runel_data.hpp"
#include "linalg/compound_matrix.hpp"
#include "linalg/compound_vector.hpp"
#include "linalg/fused.hpp"
#include "linalg/identity_matrix.hpp"
#include "linalg/low_rank_update_sym_matrix.hpp"
#include "nlp/runel_nlp.hpp"

namespace velkin {
namespace {

constexpr int kMaxHistory = 6;
/// Only new pairs push old ones out. Where the Lagrangian has stopped curving upward there are
/// none, and a huge curvature from long ago would hold the steps near zero for good.
constexpr int kMaxRefusedPairs = 2 * kMaxHistory;
constexpr double kMinScaling = 1e-8;
constexpr double kMaxScaling = 1e8;
/// Damping keeps the curvature along s at no less than this share of what it was.
constexpr double kMinCurvatureShare = 0.2;

VectorPtr first_block(std::unique_ptr<Vector> v) {
  if (v->as<CompoundVector>() == nullptr) return v;
  return v->leaves().front().make_new_copy();
}

/// The matrix that puts a vector into the first block of a compound x; null for a dense x.
MatrixPtr first_block_projection(const Vector& x) {
  if (x.as<CompoundVector>() == nullptr) return nullptr;
  const int n = x.leaves().front().dim();
  CompoundMatrixSpace space{.block_rows = {}, .block_cols = {n}};
  for (const DenseVector& block : x.leaves()) space.block_rows.push_back(block.dim());
  auto projection = std::make_shared<CompoundMatrix>(std::move(space));
  projection->set_comp(0, 0, std::make_shared<IdentityMatrix>(n));
  return projection;
}

/// The σ of the matrix σ·I that the updates start from: yᵀy / sᵀy of the newest pair.
double initial_scaling(const CurvatureHistory& history) {
  if (history.pairs().empty() || history.pairs().back().s_dot_y <= 0.0) return 1.0;
  const CurvaturePair& newest = history.pairs().back();
  return std::clamp(newest.y_norm * newest.y_norm / newest.s_dot_y, kMinScaling, kMaxScaling);
}

/// B = σ·I + V·Vᵀ − U·Uᵀ, with one more column in V and in U after each update.
struct BfgsMatrix {
  double sigma;
  std::vector<VectorPtr> v = {};
  std::vector<VectorPtr> u = {};

  [[nodiscard]] std::unique_ptr<Vector> times(const Vector& s) const {
    auto product = s.make_new();
    product->add_one_vector(sigma, s, 0.0);
    for (std::size_t k = 0; k < v.size(); ++k) {
      double v_s = 0.0;
      double u_s = 0.0;
      for_each_entry(
          [&](double s_i, double v_i, double u_i) {
            v_s += v_i * s_i;
            u_s += u_i * s_i;
          },
          s, *v[k], *u[k]);
      product->add_two_vectors(v_s, *v[k], -u_s, *u[k], 1.0);
    }
    return product;
  }

  /// B ← B + r·rᵀ/sᵀr − Bs·(Bs)ᵀ/sᵀBs, where r is y, damped towards Bs.
  void update(const CurvaturePair& pair) {
    auto bs = times(*pair.s);
    const double s_bs = pair.s->dot(*bs);
    if (s_bs <= 0.0) return;
    const double theta = pair.s_dot_y < kMinCurvatureShare * s_bs
                             ? (1.0 - kMinCurvatureShare) * s_bs / (s_bs - pair.s_dot_y)
                             : 1.0;
    const double s_r = theta * pair.s_dot_y + (1.0 - theta) * s_bs;
    if (s_r <= 0.0) return;

    auto r = pair.y->make_new();
    const double scale = 1.0 / std::sqrt(s_r);
    r->add_two_vectors(scale * theta, *pair.y, scale * (1.0 - theta), *bs, 0.0);
    bs->scal(1.0 / std::sqrt(s_bs));
    v.push_back(std::move(r));
    u.push_back(std::move(bs));
  }
};

MultiVectorMatrixPtr multi_vector_from_columns(const DenseVectorSpacePtr& space,
                                               std::vector<VectorPtr> columns) {
  if (columns.empty()) return nullptr;
  return std::make_shared<MultiVectorMatrix>(space, std::move(columns));
}

SymMatrixPtr build_matrix(const CurvatureHistory& history, const Vector& x) {
  BfgsMatrix bfgs{initial_scaling(history)};
  for (const CurvaturePair& pair : history.pairs()) bfgs.update(pair);

  const DenseVectorSpacePtr& space = x.leaves().front().space();
  auto diagonal = std::make_shared<DenseVector>(space);
  diagonal->set(bfgs.sigma);
  const MatrixPtr projection = first_block_projection(x);
  auto w = std::make_shared<LowRankUpdateSymMatrix>(LowRankUpdateSymMatrixSpace{
      .dim = x.dim(), .p_lowrank = projection, .reduced_diag = projection != nullptr});
  w->set_d(std::move(diagonal));
  w->set_v(multi_vector_from_columns(space, std::move(bfgs.v)));
  w->set_u(multi_vector_from_columns(space, std::move(bfgs.u)));
  return w;
}

}  // namespace

LimMemQuasiNewtonUpdater::LimMemQuasiNewtonUpdater(const AlgorithmOptions& options)
    : history_(kMaxHistory,
               options.limited_memory_sr1 ? QuasiNewtonRule::Sr1 : QuasiNewtonRule::Bfgs) {}

void LimMemQuasiNewtonUpdater::update_hessian(RunelData& data, RunelCalculatedQuantities& cq) {
  if (!data.curr) return;
  Derivatives now{data.curr->x, cq.curr_grad_f(), cq.curr_jac_c(), cq.curr_jac_d()};
  const bool moved = last_ && last_->x->tag() != now.x->tag();
  if (!w_ || (moved && offer_pair(*last_, now, cq))) w_ = build_matrix(history_, *now.x);
  last_ = std::move(now);
  data.w = w_;
}

/// y is the change of the gradient of one and the same Lagrangian: that of the current multipliers
/// and the current mu. True if the history has changed.
bool LimMemQuasiNewtonUpdater::offer_pair(const Derivatives& last, const Derivatives& now,
                                          RunelCalculatedQuantities& cq) {
  auto s = now.x->make_new();
  s->add_two_vectors(1.0, *now.x, -1.0, *last.x, 0.0);

  auto y = now.x->make_new();
  if (cq.nlp().objective_depends_on_mu()) {
    cq.nlp().eval_grad_f(*last.x, *y);
    y->add_one_vector(1.0, *now.grad_f, -1.0);
  } else {
    y->add_two_vectors(1.0, *now.grad_f, -1.0, *last.grad_f, 0.0);
  }
  const IteratesVector& curr = cq.curr();
  now.jac_c->trans_mult_vector(1.0, *curr.y_c, 1.0, *y);
  last.jac_c->trans_mult_vector(-1.0, *curr.y_c, 1.0, *y);
  now.jac_d->trans_mult_vector(1.0, *curr.y_d, 1.0, *y);
  last.jac_d->trans_mult_vector(-1.0, *curr.y_d, 1.0, *y);
  return history_.try_push(first_block(std::move(s)), first_block(std::move(y))) ||
         history_.clear_if_stale(kMaxRefusedPairs);
}

}  // namespace velkin
