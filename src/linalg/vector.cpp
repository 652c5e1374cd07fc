/*
 * Implements the public operations of a vector as a shell around the arithmetic of its two kinds.
 * A changing operation checks what it will read, calls the matching virtual primitive and then
 * renews the tag. Scalar results other than the step to the bound go through memo cells keyed by
 * tags, so a new tag is what retires an old result. Checks that concern entries walk over the
 * dense leaves, which lets one loop serve both kinds.
 */
#include "linalg/vector.hpp"

#include "common/error.hpp"
#include "linalg/compound_vector.hpp"
#include "linalg/dense_vector.hpp"

namespace velkin {

// A dense vector is presented as a span of length one over itself, without a copy, so the span is
// valid only as long as the vector.
std::span<const DenseVector> Vector::leaves() const {
  if (const auto* dense = as<DenseVector>()) return {dense, 1};
  return as_compound(*this).comps();
}

std::span<DenseVector> Vector::leaves_mut() {
  if (auto* dense = as<DenseVector>()) return {dense, 1};
  return as_compound(*this).comps_mut();
}

// A vector without leaves passes, as there is nothing to read.
void Vector::require_initialized() const {
  for (const DenseVector& leaf : leaves()) {
    require(leaf.initialized(), "Vector is read before it is initialised");
  }
}

// Equal total dimensions are not enough for compound vectors: blocks of 2 and 3 do not match
// blocks of 3 and 2, although both add up to 5.
void Vector::require_same_blocks(const Vector& x) const {
  if (kind_ == Kind::Dense) {
    require(as_dense(x).dim() == dim_, "Vector argument has dimension {}, not {}", x.dim(), dim_);
    return;
  }
  const auto mine = leaves();
  const auto theirs = as_compound(x).comps();
  require(theirs.size() == mine.size(), "Vector argument has {} components, not {}", theirs.size(),
          mine.size());
  for (std::size_t i = 0; i < mine.size(); ++i) mine[i].require_same_layout(theirs[i]);
}

// Checks the layout and the contents of `x`, but not whether this vector is initialised, so it
// also suits operations that overwrite this vector entirely.
void Vector::require_operand(const Vector& x) const {
  require_same_layout(x);
  x.require_initialized();
}

void Vector::require_both_readable(const Vector& x) const {
  require_operand(x);
  require_initialized();
}

// The copy has entries and a tag of its own. An uninitialised source throws, because `copy` reads
// it.
std::unique_ptr<Vector> Vector::make_new_copy() const {
  auto result = make_new();
  result->copy(*this);
  return result;
}

std::shared_ptr<Vector> Vector::make_new_shared_copy() const {
  auto result = make_new_shared();
  result->copy(*this);
  return result;
}

void Vector::copy(const Vector& x) {
  require_operand(x);
  // Copying a vector onto itself skips the arithmetic, but still requires initialised entries and
  // draws a new tag.
  if (&x != this) copy_impl(x);
  renew_tag();
}

// Nothing is read, so this also works on an uninitialised vector.
void Vector::set(double value) {
  set_impl(value);
  renew_tag();
}

void Vector::scal(double alpha) {
  require_initialized();
  scal_impl(alpha);
  renew_tag();
}

void Vector::axpy(double alpha, const Vector& x) {
  require_both_readable(x);
  axpy_impl(alpha, x);
  renew_tag();
}

void Vector::add_scalar(double s) {
  require_initialized();
  add_scalar_impl(s);
  renew_tag();
}

// The second term has coefficient 0, so passing `x` again merely fills the parameter and adds no
// check.
void Vector::add_one_vector(double a, const Vector& x, double c) {
  add_two_vectors(a, x, 0.0, x, c);
}

void Vector::add_two_vectors(double a, const Vector& x, double b, const Vector& y, double c) {
  // A NaN coefficient compares unequal to 0, so its term counts as present and is checked.
  if (a != 0.0) require_operand(x);
  if (b != 0.0) require_operand(y);
  if (c != 0.0) require_initialized();
  // An absent operand may be of any kind, so this vector stands in for it.
  add_two_vectors_impl(a, a != 0.0 ? x : *this, b, b != 0.0 ? y : *this, c);
  renew_tag();
}

void Vector::add_vector_quotient(double a, const Vector& z, const Vector& s, double c) {
  // Both operands are checked even when `a` is 0; only `c` decides whether this vector's old
  // entries matter.
  require_operand(z);
  require_operand(s);
  if (c != 0.0) require_initialized();
  add_vector_quotient_impl(a, z, s, c);
  renew_tag();
}

void Vector::element_wise_divide(const Vector& x) {
  require_both_readable(x);
  element_wise_divide_impl(x);
  renew_tag();
}

void Vector::element_wise_multiply(const Vector& x) {
  require_both_readable(x);
  element_wise_multiply_impl(x);
  renew_tag();
}

void Vector::element_wise_select(const Vector& x) {
  require_both_readable(x);
  element_wise_select_impl(x);
  renew_tag();
}

void Vector::element_wise_max(const Vector& x) {
  require_both_readable(x);
  element_wise_max_impl(x);
  renew_tag();
}

void Vector::element_wise_min(const Vector& x) {
  require_both_readable(x);
  element_wise_min_impl(x);
  renew_tag();
}

void Vector::element_wise_reciprocal() {
  require_initialized();
  element_wise_reciprocal_impl();
  renew_tag();
}

void Vector::element_wise_abs() {
  require_initialized();
  element_wise_abs_impl();
  renew_tag();
}

void Vector::element_wise_sqrt() {
  require_initialized();
  element_wise_sqrt_impl();
  renew_tag();
}

void Vector::element_wise_sgn() {
  require_initialized();
  element_wise_sgn_impl();
  renew_tag();
}

// The check for initialised entries sits inside the callback, so it costs a pass over the leaves
// only when the value has to be computed. Primitives that are added here must depend on nothing
// but this vector's entries, since its tag is the whole key.
template <class T>
T Vector::remembered(MemoCell<T>& cell, T (Vector::*primitive)() const) const {
  return cell.get_or_compute(tag(), [&] {
    require_initialized();
    return (this->*primitive)();
  });
}

double Vector::nrm2() const { return remembered(cache_.nrm2, &Vector::nrm2_impl); }
double Vector::asum() const { return remembered(cache_.asum, &Vector::asum_impl); }
double Vector::amax() const { return remembered(cache_.amax, &Vector::amax_impl); }
double Vector::max() const { return remembered(cache_.max, &Vector::max_impl); }
double Vector::min() const { return remembered(cache_.min, &Vector::min_impl); }
double Vector::sum() const { return remembered(cache_.sum, &Vector::sum_impl); }
double Vector::sum_logs() const { return remembered(cache_.sum_logs, &Vector::sum_logs_impl); }

bool Vector::has_valid_numbers() const {
  return remembered(cache_.valid, &Vector::has_valid_numbers_impl);
}

double Vector::dot(const Vector& x) const {
  // The product with itself reuses the remembered norm: entries 3 and 4 have norm 5 and give 25.
  if (&x == this) return nrm2() * nrm2();
  // The key holds both tags, so a change to either vector leads to a new computation. The result
  // is kept in this vector's cache, not in that of `x`.
  return cache_.dot.get_or_compute({tag(), x.tag()}, [&] {
    require_both_readable(x);
    return dot_impl(x);
  });
}

// The result also depends on `tau`, and it is computed anew on every call.
double Vector::frac_to_bound(const Vector& delta, double tau) const {
  require_both_readable(delta);
  return frac_to_bound_impl(delta, tau);
}

}  // namespace velkin
