// The problem's functions at the two iterates, and what the bounds add to them.

#include "algorithm/calculated_quantities.hpp"

#include "algorithm/quantity_memos.hpp"
#include "algorithm/runel_data.hpp"
#include "common/error.hpp"
#include "linalg/fused.hpp"
#include "nlp/runel_nlp.hpp"

namespace velkin {
namespace {

// Only the space of `like` matters, which has to be that of the rows of `a`. The factor 0.0 keeps
// the new vector's earlier contents out of the result.
std::unique_ptr<Vector> product(const Matrix& a, const Vector& v, const Vector& like) {
  auto result = like.make_new();
  a.mult_vector(1.0, v, 0.0, *result);
  return result;
}

std::unique_ptr<Vector> transposed_product(const Matrix& a, const Vector& v, const Vector& like) {
  auto result = like.make_new();
  a.trans_mult_vector(1.0, v, 0.0, *result);
  return result;
}

}  // namespace

// The bounds and expansions are fetched once, in the order of `kBoundFamilies`, because
// `BoundFamily::index` picks from both arrays. The bounds on s are those of d, so d_l stands at
// index 2 and d_u at index 3.
RunelCalculatedQuantities::RunelCalculatedQuantities(const RunelData& data, RunelNlp& nlp)
    : data_(data),
      nlp_(nlp),
      bounds_{nlp.x_l(), nlp.x_u(), nlp.d_l(), nlp.d_u()},
      expansions_{nlp.px_l(), nlp.px_u(), nlp.pd_l(), nlp.pd_u()},
      memos_(std::make_unique<Memos>()) {}

RunelCalculatedQuantities::~RunelCalculatedQuantities() = default;

// The accessors reach their iterate through here, so an unset one fails before anything is read
// from it. The reference is to the object that the run's data holds, not to a copy.
const IteratesVector& RunelCalculatedQuantities::iterate(Point point) const {
  const auto& iterate = point == Point::Curr ? data_.curr : data_.trial;
  if (!iterate) {
    fail("RunelCalculatedQuantities: {} iterate not set", point == Point::Curr ? "curr" : "trial");
  }
  return *iterate;
}

/// The part of a key that stands for mu in whatever is computed from the objective.
double RunelCalculatedQuantities::objective_mu() const {
  // A constant 0 keeps a change of mu from invalidating remembered values of an objective that
  // does not depend on it.
  return nlp_.objective_depends_on_mu() ? data_.mu : 0.0;
}

double RunelCalculatedQuantities::f(Point point) {
  const Vector& x = *iterate(point).x;
  return memos_->f.get(point, {{x.tag()}, objective_mu()}, [&] { return nlp_.eval_f(x); });
}

double RunelCalculatedQuantities::curr_unscaled_f() {
  const double factor = nlp_.objective_scaling();
  // A zero factor cannot be divided out, so the scaled value is returned as it is. Otherwise a
  // scaled value of 6 with factor 2 gives 3.
  return factor == 0.0 ? curr_f() : curr_f() / factor;
}

VectorPtr RunelCalculatedQuantities::grad_f(Point point) {
  const Vector& x = *iterate(point).x;
  return memos_->grad_f.get(point, {{x.tag()}, objective_mu()}, [&] {
    auto gradient = x.make_new_shared();
    nlp_.eval_grad_f(x, *gradient);
    return gradient;
  });
}

VectorPtr RunelCalculatedQuantities::c(Point point) {
  const IteratesVector& at = iterate(point);
  // The values depend on x alone, so the key leaves out y_c, which only lends its space to the
  // result. New multipliers therefore cause no new evaluation.
  return memos_->c.get(point, {{at.x->tag()}}, [&] {
    auto values = at.y_c->make_new_shared();
    nlp_.eval_c(*at.x, *values);
    return values;
  });
}

VectorPtr RunelCalculatedQuantities::d(Point point) {
  const IteratesVector& at = iterate(point);
  return memos_->d.get(point, {{at.x->tag()}}, [&] {
    auto values = at.y_d->make_new_shared();
    nlp_.eval_d(*at.x, *values);
    return values;
  });
}

VectorPtr RunelCalculatedQuantities::d_minus_s(Point point) {
  const IteratesVector& at = iterate(point);
  // Asked for even when the difference is known, so that d follows an accepted point into its slot.
  const VectorPtr values = d(point);
  // s belongs in the key beside x, since either can change alone. An entry with d = 5 and s = 3
  // gives 2.
  return memos_->d_minus_s.get(point, {{at.x->tag(), at.s->tag()}}, [&] {
    auto residual = at.s->make_new_shared();
    residual->add_two_vectors(1.0, *values, -1.0, *at.s, 0.0);
    return residual;
  });
}

MatrixPtr RunelCalculatedQuantities::jac_c(Point point) {
  const Vector& x = *iterate(point).x;
  return memos_->jac_c.get(point, {{x.tag()}}, [&] { return nlp_.eval_jac_c(x); });
}

MatrixPtr RunelCalculatedQuantities::jac_d(Point point) {
  const Vector& x = *iterate(point).x;
  return memos_->jac_d.get(point, {{x.tag()}}, [&] { return nlp_.eval_jac_d(x); });
}

SymMatrixPtr RunelCalculatedQuantities::curr_exact_hessian() {
  const IteratesVector& at = curr();
  // The multipliers weight the constraints' second derivatives, so their tags join that of x in
  // the key. The objective factor is fixed at 1.0 and needs no place there.
  return memos_->hessian.get(Point::Curr,
                             {{at.x->tag(), at.y_c->tag(), at.y_d->tag()}, objective_mu()},
                             [&] { return nlp_.eval_h(*at.x, *at.y_c, *at.y_d, 1.0); });
}

std::unique_ptr<Vector> RunelCalculatedQuantities::curr_jac_c_times_vec(const Vector& v) {
  return product(*curr_jac_c(), v, *curr().y_c);
}

std::unique_ptr<Vector> RunelCalculatedQuantities::curr_jac_d_times_vec(const Vector& v) {
  return product(*curr_jac_d(), v, *curr().y_d);
}

std::unique_ptr<Vector> RunelCalculatedQuantities::curr_jac_c_t_times_vec(const Vector& v) {
  return transposed_product(*curr_jac_c(), v, *curr().x);
}

std::unique_ptr<Vector> RunelCalculatedQuantities::curr_jac_d_t_times_vec(const Vector& v) {
  return transposed_product(*curr_jac_d(), v, *curr().x);
}

VectorPtr RunelCalculatedQuantities::slack(Point point, const BoundFamily& family) {
  const Vector& primal = *iterate(point)[family.primal];
  // A family without bounds gives back its own empty bound vector, with no memo and no product.
  // `products` relies on the dimension 0 to stop early as well.
  if (bounds(family).dim() == 0) return bounds_[family.index];
  return memos_->slack[family.index].get(point, {{primal.tag()}}, [&] {
    // The work is done on a copy, because the bounds are shared and the product overwrites its
    // target. The copy enters with factor −sign: for x = 7, a lower bound of 2 gives 7 − 2 = 5,
    // and an upper bound of 10 gives −7 + 10 = 3.
    auto distances = bounds(family).make_new_shared_copy();
    expansion(family).trans_mult_vector(family.sign, primal, -family.sign, *distances);
    return distances;
  });
}

std::unique_ptr<Vector> RunelCalculatedQuantities::slack_step(const BoundFamily& family,
                                                              const IteratesVector& delta) const {
  // The bounds lend only their space here, as they cancel in a difference of slacks. An entry of 2
  // in the direction changes a lower slack by 2 and an upper slack by −2. Directions carry no
  // memo, so each call computes afresh.
  auto step = bounds(family).make_new();
  expansion(family).trans_mult_vector(family.sign, *delta[family.primal], 0.0, *step);
  return step;
}

VectorPtr RunelCalculatedQuantities::products(Point point, const BoundFamily& family) {
  VectorPtr distances = slack(point, family);
  if (distances->dim() == 0) return distances;
  const Vector& multiplier = *iterate(point)[family.multiplier];
  // The tag of the slack stands for the primal part. This works because `slack` hands out the same
  // remembered object until that part changes; a new vector on each call would defeat this memo.
  return memos_->products[family.index].get(point, {{distances->tag(), multiplier.tag()}}, [&] {
    auto result = distances->make_new_shared();
    for_each_entry([](double& out, double s, double z) { out = s * z; }, overwrite(*result),
                   *distances, multiplier);
    return result;
  });
}

std::shared_ptr<Vector> RunelCalculatedQuantities::curr_relaxed_compl(const BoundFamily& family) {
  // The remembered products stay untouched, and the difference goes into a new vector on each
  // call, which the caller may alter. Since nothing is remembered, mu needs no key: a product of
  // 0.3 with mu = 0.1 gives 0.2.
  const VectorPtr unrelaxed = curr_compl(family);
  auto relaxed = unrelaxed->make_new_shared();
  for_each_entry([mu = data_.mu](double& out, double product) { out = product - mu; },
                 overwrite(*relaxed), *unrelaxed);
  return relaxed;
}

VectorPtr RunelCalculatedQuantities::sigma(Part primal) {
  const IteratesVector& at = curr();
  const auto families = bound_families_of(primal);
  // The slacks need no tags of their own, since they follow from the primal part and from bounds
  // that stay fixed.
  const Memos::Key key{
      {at[primal]->tag(), at[families[0].multiplier]->tag(), at[families[1].multiplier]->tag()}};
  return memos_->sigma[primal].get(Point::Curr, key, [&] {
    auto diagonal = at[primal]->make_new_shared();
    // Both families add to the diagonal, so it has to start at zero, and an entry without bounds
    // keeps that zero. With a lower multiplier 2 at slack 4 and an upper multiplier 1 at slack 2,
    // the entry becomes 0.5 + 0.5 = 1.
    diagonal->set(0.0);
    for (const BoundFamily& family : families) {
      expansion(family).add_mult_quotient(1.0, *curr_slack(family), *at[family.multiplier],
                                          *diagonal);
    }
    return diagonal;
  });
}

}  // namespace velkin
