/*
 * Carries out the operations on whole iterates as loops over `kParts`. An iterate is typically
 * created with `make_new` or a sibling, filled while it is mutable, and turned by `freeze` into
 * one whose parts can be shared. `make_trial_iterate` relies on that sharing to reuse the parts of
 * the current point that do not move.
 */
#include "algorithm/iterates_vector.hpp"

#include "common/numeric.hpp"
#include "linalg/dense_vector.hpp"
#include "linalg/fused.hpp"

namespace velkin {
namespace {

// A template, so that frozen and mutable iterates share one loop; either way the result has
// vectors of its own.
template <class Iterate>
IteratesVectorMut new_like(const Iterate& iterate) {
  IteratesVectorMut result;
  for (const Part part : kParts) result[part] = iterate[part]->make_new_shared();
  return result;
}

// `max_or_nan` carries a NaN from one part through the remaining ones, where a plain comparison
// could drop it.
template <class Iterate>
double largest_magnitude(const Iterate& iterate) {
  double largest = 0.0;
  for (const Part part : kParts) largest = max_or_nan(largest, iterate[part]->amax());
  return largest;
}

/// start + alpha·step. A part that cannot move is shared, so what is known about it stays known.
VectorPtr moved(const VectorPtr& start, double alpha, const Vector& step) {
  // With alpha 0 the step is not read, so a NaN in it cannot reach the result through 0·NaN.
  if (start->dim() == 0 || alpha == 0.0) return start;
  std::shared_ptr<Vector> end = start->make_new_shared();
  for_each_entry([alpha](double& out, double v, double dv) { out = v + alpha * dv; },
                 overwrite(*end), *start, step);
  return end;
}

}  // namespace

IteratesVector IteratesVector::uninitialized(const IterateParts<int>& dims) {
  IteratesVector result;
  for (const Part part : kParts) result[part] = std::make_shared<DenseVector>(dims[part]);
  return result;
}

IteratesVectorMut IteratesVector::make_new() const { return new_like(*this); }

IteratesVectorMut IteratesVector::make_new_copy() const {
  IteratesVectorMut result;
  for (const Part part : kParts) {
    result[part] = (*this)[part]->make_new_shared();
    result[part]->copy(*(*this)[part]);
  }
  return result;
}

// The explicit `set` is needed because `make_new` gives shapes without values.
IteratesVectorMut IteratesVector::make_new_zero() const {
  IteratesVectorMut zero = make_new();
  for (const Part part : kParts) zero[part]->set(0.0);
  return zero;
}

double IteratesVector::amax() const { return largest_magnitude(*this); }

IteratesVectorMut IteratesVectorMut::make_new() const { return new_like(*this); }

void IteratesVectorMut::add_one_vector(double a, const IteratesVector& other, double c) {
  for (const Part part : kParts) (*this)[part]->add_one_vector(a, *other[part], c);
}

void IteratesVectorMut::add_one_vector(double a, const IteratesVectorMut& other, double c) {
  for (const Part part : kParts) (*this)[part]->add_one_vector(a, *other[part], c);
}

void IteratesVectorMut::axpy(double a, const IteratesVector& other) {
  for (const Part part : kParts) (*this)[part]->axpy(a, *other[part]);
}

double IteratesVectorMut::amax() const { return largest_magnitude(*this); }

// Afterwards the source holds null parts: calling `amax` or `make_new` on it would dereference
// them, so it has to be refilled before it is used again.
IteratesVector IteratesVectorMut::freeze() && {
  IteratesVector result;
  for (const Part part : kParts) result[part] = std::move((*this)[part]);
  return result;
}

IteratesVector make_trial_iterate(const IteratesVector& curr, const IteratesVector& delta,
                                  double alpha_primal, double alpha_y, double alpha_dual) {
  // Listed in the order of the members of `IterateParts`: x, s, y_c, y_d, then the four bound
  // multipliers. With alpha_primal 0.5, alpha_y 1 and alpha_dual 0, x and s go half the step, y_c
  // and y_d all of it, and the bound multipliers are shared with `curr`.
  const IterateParts<double> alpha{alpha_primal, alpha_primal, alpha_y,    alpha_y,
                                   alpha_dual,   alpha_dual,   alpha_dual, alpha_dual};
  IteratesVector trial;
  for (const Part part : kParts) trial[part] = moved(curr[part], alpha[part], *delta[part]);
  return trial;
}

}  // namespace velkin
