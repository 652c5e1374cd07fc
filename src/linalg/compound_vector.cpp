/*
 * Applies vector operations to a vector split into dense blocks, by handing each one to the blocks
 * in index order and joining what they return. Element-wise and update operations pair block i
 * with entry i of the operand's `leaves()`, so both sides must be split alike. Reductions fold the
 * block results: sums add up, norms add their squares, and extremes start from a value that cannot
 * win against a real entry. A vector can be built only from a space whose components have all been
 * set.
 */
#include "linalg/compound_vector.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "common/error.hpp"
#include "common/numeric.hpp"

namespace velkin {
namespace {

using Reduction = double (Vector::*)() const;

/// Applies an operation to each block and the matching block of `x`.
void pairwise(std::span<DenseVector> comps, void (Vector::*operation)(const Vector&),
              const Vector& x) {
  // The sizes are not compared here, so `x.leaves()` must hold at least `comps.size()` entries.
  for (std::size_t i = 0; i < comps.size(); ++i) (comps[i].*operation)(x.leaves()[i]);
}

double total(std::span<const DenseVector> comps, Reduction reduction) {
  // With no blocks the total stays 0. Blocks (1, 2) and (3) have sums 3 and 3, which give 6.
  double sum = 0.0;
  for (const DenseVector& comp : comps) sum += (comp.*reduction)();
  return sum;
}

}  // namespace

CompoundVectorSpace::CompoundVectorSpace(int n_comp_spaces, int total_dim) : total_dim_(total_dim) {
  // This has to come before the `resize`, where a negative count would turn into a huge unsigned
  // size.
  require(n_comp_spaces >= 0 && total_dim >= 0,
          "CompoundVectorSpace: {} components of total dimension {}", n_comp_spaces, total_dim);
  comp_spaces_.resize(n_comp_spaces);
}

CompoundVectorSpacePtr CompoundVectorSpace::create(std::initializer_list<int> comp_dims) {
  // The space is built as non-const so that `set_comp` can fill it, and becomes const on return.
  // For {2, 3} the total is 5 and the components get indices 0 and 1; an empty list gives 0 and no
  // components.
  auto space = std::make_shared<CompoundVectorSpace>(
      static_cast<int>(comp_dims.size()), std::reduce(comp_dims.begin(), comp_dims.end()));
  int icomp = 0;
  for (const int dim : comp_dims) space->set_comp(icomp++, DenseVectorSpace::create(dim));
  return space;
}

void CompoundVectorSpace::set_comp(int icomp, DenseVectorSpacePtr space) {
  require(0 <= icomp && icomp < n_comp_spaces(), "assertion failed: icomp < self.n_comp_spaces");
  // Setting an index a second time replaces the earlier space.
  comp_spaces_[icomp] = std::move(space);
}

// The base class is initialised before `space_`, so `total_dim()` is read before the pointer is
// moved. The body must use `space_`, because `space` is null by then.
CompoundVector::CompoundVector(CompoundVectorSpacePtr space)
    : Vector(kKind, space->total_dim()), space_(std::move(space)) {
  comps_.reserve(space_->comp_spaces().size());
  for (const DenseVectorSpacePtr& comp_space : space_->comp_spaces()) {
    require(comp_space != nullptr,
            "CompoundVectorSpace component not set — call set_comp on every component before "
            "constructing a CompoundVector");
    comps_.emplace_back(comp_space);
  }
}

// The new vector shares this one's space but has blocks of its own, and no values are copied.
std::unique_ptr<Vector> CompoundVector::make_new() const {
  return std::make_unique<CompoundVector>(space_);
}

const DenseVector& CompoundVector::comp(int i) const {
  require(0 <= i && i < n_comps(), "CompoundVector: no component {} among {}", i, n_comps());
  return comps_[i];
}

DenseVector& CompoundVector::comp_mut(int i) {
  // `comp` checks the index first, so a bad one throws before the tag is renewed. The cast is
  // allowed because this object is not const here.
  auto& component = const_cast<DenseVector&>(comp(i));
  renew_tag();
  return component;
}

std::span<DenseVector> CompoundVector::comps_mut() {
  renew_tag();
  return comps_;
}

void CompoundVector::set_impl(double value) {
  for (DenseVector& comp : comps_) comp.set(value);
}

void CompoundVector::scal_impl(double alpha) {
  for (DenseVector& comp : comps_) comp.scal(alpha);
}

void CompoundVector::add_scalar_impl(double s) {
  for (DenseVector& comp : comps_) comp.add_scalar(s);
}

void CompoundVector::element_wise_reciprocal_impl() {
  for (DenseVector& comp : comps_) comp.element_wise_reciprocal();
}

void CompoundVector::element_wise_abs_impl() {
  for (DenseVector& comp : comps_) comp.element_wise_abs();
}

void CompoundVector::element_wise_sqrt_impl() {
  for (DenseVector& comp : comps_) comp.element_wise_sqrt();
}

void CompoundVector::element_wise_sgn_impl() {
  for (DenseVector& comp : comps_) comp.element_wise_sgn();
}

void CompoundVector::copy_impl(const Vector& x) { pairwise(comps_, &Vector::copy, x); }

void CompoundVector::element_wise_divide_impl(const Vector& x) {
  pairwise(comps_, &Vector::element_wise_divide, x);
}

void CompoundVector::element_wise_multiply_impl(const Vector& x) {
  pairwise(comps_, &Vector::element_wise_multiply, x);
}

void CompoundVector::element_wise_select_impl(const Vector& x) {
  pairwise(comps_, &Vector::element_wise_select, x);
}

void CompoundVector::element_wise_max_impl(const Vector& x) {
  pairwise(comps_, &Vector::element_wise_max, x);
}

void CompoundVector::element_wise_min_impl(const Vector& x) {
  pairwise(comps_, &Vector::element_wise_min, x);
}

void CompoundVector::axpy_impl(double alpha, const Vector& x) {
  // `pairwise` takes operations with a single vector argument, so those with scalars or two
  // operands loop by themselves.
  for (int i = 0; i < n_comps(); ++i) comps_[i].axpy(alpha, x.leaves()[i]);
}

void CompoundVector::add_two_vectors_impl(double a, const Vector& x, double b, const Vector& y,
                                          double c) {
  for (int i = 0; i < n_comps(); ++i) {
    comps_[i].add_two_vectors(a, x.leaves()[i], b, y.leaves()[i], c);
  }
}

void CompoundVector::add_vector_quotient_impl(double a, const Vector& z, const Vector& s,
                                              double c) {
  for (int i = 0; i < n_comps(); ++i) {
    comps_[i].add_vector_quotient(a, z.leaves()[i], s.leaves()[i], c);
  }
}

double CompoundVector::dot_impl(const Vector& x) const {
  double sum = 0.0;
  for (int i = 0; i < n_comps(); ++i) sum += comps_[i].dot(x.leaves()[i]);
  return sum;
}

double CompoundVector::nrm2_impl() const {
  double sum_of_squares = 0.0;
  // Block norms cannot be added directly: norms 3 and 4 give √(9 + 16) = 5, not 7.
  for (const DenseVector& comp : comps_) sum_of_squares += comp.nrm2() * comp.nrm2();
  return std::sqrt(sum_of_squares);
}

double CompoundVector::asum_impl() const { return total(comps_, &Vector::asum); }
double CompoundVector::sum_impl() const { return total(comps_, &Vector::sum); }
double CompoundVector::sum_logs_impl() const { return total(comps_, &Vector::sum_logs); }

double CompoundVector::amax_impl() const {
  // Magnitudes are never negative, so 0 is a neutral start and also the result without blocks.
  double largest = 0.0;
  for (const DenseVector& comp : comps_) largest = max_or_nan(largest, comp.amax());
  return largest;
}

double CompoundVector::max_impl() const {
  // `lowest()` is the most negative double, whereas `min()` would be a tiny positive one and would
  // hide negative entries. It is also the result when there are no blocks.
  double largest = std::numeric_limits<double>::lowest();
  for (const DenseVector& comp : comps_) largest = std::max(largest, comp.max());
  return largest;
}

double CompoundVector::min_impl() const {
  double smallest = std::numeric_limits<double>::max();
  for (const DenseVector& comp : comps_) smallest = std::min(smallest, comp.min());
  return smallest;
}

double CompoundVector::frac_to_bound_impl(const Vector& delta, double tau) const {
  double alpha = 1.0;
  for (int i = 0; i < n_comps(); ++i) {
    // The step must suit every block, so the smallest fraction wins, capped at 1: blocks allowing
    // 0.8 and 0.5 give 0.5.
    alpha = std::min(alpha, comps_[i].frac_to_bound(delta.leaves()[i], tau));
  }
  return alpha;
}

bool CompoundVector::has_valid_numbers_impl() const {
  // Stops at the first block with an invalid number; without blocks the answer is true.
  return std::all_of(comps_.begin(), comps_.end(),
                     [](const DenseVector& comp) { return comp.has_valid_numbers(); });
}

const CompoundVector& as_compound(const Vector& v) {
  const auto* compound = v.as<CompoundVector>();
  if (compound == nullptr) fail("Vector argument is not a CompoundVector");
  return *compound;
}

CompoundVector& as_compound(Vector& v) {
  // `std::as_const` selects the const overload; without it this function would call itself
  // forever.
  return const_cast<CompoundVector&>(as_compound(std::as_const(v)));
}

}  // namespace velkin
