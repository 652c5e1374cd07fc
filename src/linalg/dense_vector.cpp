/*
 * Implements a vector that holds either one scalar standing for all its entries or a full array,
 * and picks the cheaper form operation by operation. `state_` says which of `scalar_` and the
 * storage is current, and storage for longer vectors is obtained only when entries are first
 * written. Element-wise changes pass through `transform` and `combine`, linear updates mostly
 * through `assign_or_accumulate`, and reductions take a closed formula for a repeated scalar where
 * there is one. The objects themselves come from a per-thread list of spare blocks, used by both
 * plain `new` and shared creation.
 */
#include "linalg/dense_vector.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "common/error.hpp"
#include "common/large_vector.hpp"
#include "linalg/blas1.hpp"
#include "linalg/entries.hpp"

namespace velkin {
namespace {

using detail::with_entries;

/// Whether a reduction can work from the scalar alone. An empty vector's scalar means nothing.
bool repeats_scalar(const DenseVector& v) { return v.homogeneous() && v.dim() > 0; }

// False for an explicit vector even if its entries all equal `value`, since the entries are not
// looked at.
bool is_homogeneous(const DenseVector& v, double value) {
  return v.homogeneous() && v.scalar() == value;
}

/// A vector and, when it is made shared, the count that a shared pointer keeps beside it.
constexpr std::size_t kBlockSize = sizeof(DenseVector) + 32;

/// As many as one iteration of a small problem drops at once, with room to spare.
constexpr std::size_t kMaxSpareBlocks = 128;

/// The memory of dropped vectors, kept by the thread that dropped them for its next ones, in a list
/// threaded through the blocks themselves: the thread's share is plain data, found at one look-up.
/// Once the thread has begun to end and its list has been given back, blocks go straight to the
/// general allocator.
class SpareBlocks {
 public:
  static void* take() {
    List& list = list_;
    if (list.first == nullptr) return ::operator new(kBlockSize);
    // The link lies inside the block, so it must be read before the caller builds an object over
    // it.
    Block* block = list.first;
    list.first = block->next;
    --list.count;
    return block;
  }

  static void keep(void* memory) {
    List& list = list_;
    // Blocks in the list and blocks from the general allocator have the same size and origin, so
    // either route can release them.
    if (list.closed || list.count == kMaxSpareBlocks) return ::operator delete(memory);
    // Must come before the first block is kept, otherwise the thread could end with a list that
    // nobody gives back.
    if (!list.emptied_at_exit) empty_at_exit();
    list.first = ::new (memory) Block{list.first};
    ++list.count;
  }

 private:
  struct Block {
    Block* next;
  };
  struct List {
    Block* first = nullptr;
    std::size_t count = 0;
    bool emptied_at_exit = false;  ///< The thread's `Emptier` exists.
    bool closed = false;           ///< It has run: blocks go straight back.
  };
  /// Gives the blocks back when the thread ends.
  struct Emptier {
    Emptier() { list_.emptied_at_exit = true; }
    ~Emptier() {
      List& list = list_;
      // Set before the blocks are released, so that a vector dropped later in the thread's
      // shutdown is not put on a list that will not be emptied again.
      list.closed = true;
      while (list.first != nullptr) ::operator delete(std::exchange(list.first, list.first->next));
      list.count = 0;
    }
    Emptier(const Emptier&) = delete;
    Emptier& operator=(const Emptier&) = delete;
  };

  // The local is built on the first call in each thread, which also registers its destructor for
  // the thread's end.
  static void empty_at_exit() { thread_local const Emptier emptier; }

  static thread_local List list_;
};

thread_local SpareBlocks::List SpareBlocks::list_;

/// Takes the memory of a shared vector and of its count from the thread's spare blocks.
template <class T>
struct SpareBlockAllocator {
  using value_type = T;

  SpareBlockAllocator() = default;
  // `allocate_shared` rebinds the allocator to its own type that joins object and count, and needs
  // this conversion.
  template <class U>
  explicit(false) SpareBlockAllocator(const SpareBlockAllocator<U>& /*other*/) {}

  T* allocate(std::size_t count) {
    // Checked for the rebound type too, so a vector plus count that outgrows `kBlockSize` stops
    // the build instead of overrunning a block.
    static_assert(sizeof(T) <= kBlockSize && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    require(count == 1, "SpareBlockAllocator: {} objects in one block", count);
    return static_cast<T*>(SpareBlocks::take());
  }
  void deallocate(T* block, std::size_t /*count*/) { SpareBlocks::keep(block); }

  // Allocators hold no state, so memory taken through one may be returned through another.
  template <class U>
  bool operator==(const SpareBlockAllocator<U>& /*other*/) const {
    return true;
  }
};

}  // namespace

DenseVectorSpace::DenseVectorSpace(int dim) : dim_(dim) {
  require(dim >= 0, "DenseVectorSpace: negative dimension {}", dim);
}

std::shared_ptr<DenseVectorSpace> DenseVectorSpace::create(int dim) {
  return std::make_shared<DenseVectorSpace>(dim);
}

// The base class is initialised first, so `space->dim()` is read before `space` is moved from. A
// vector of dimension 0 starts homogeneous and therefore counts as initialised.
DenseVector::DenseVector(DenseVectorSpacePtr space)
    : Vector(kKind, space->dim()),
      space_(std::move(space)),
      state_(dim() == 0 ? State::Homogeneous : State::Uninitialized) {}

DenseVector::DenseVector(int dim) : DenseVector(DenseVectorSpace::create(dim)) {}

DenseVector DenseVector::from_values(std::span<const double> values) {
  DenseVector result(static_cast<int>(values.size()));
  result.set_values(values);
  return result;
}

DenseVector DenseVector::filled(int dim, double value) {
  DenseVector result(dim);
  result.set(value);
  return result;
}

DenseVector DenseVector::new_copy_of(const Vector& v) {
  DenseVector result(v.dim());
  result.copy(v);
  return result;
}

DenseVector DenseVector::new_zero_like(const Vector& v) { return filled(v.dim(), 0.0); }

std::unique_ptr<Vector> DenseVector::make_new() const {
  return std::make_unique<DenseVector>(space_);
}

// `allocate_shared` constructs the object in memory from its allocator and bypasses the class's
// `operator new`, so the spare blocks have to be passed in explicitly.
std::shared_ptr<Vector> DenseVector::make_new_shared() const {
  return std::allocate_shared<DenseVector>(SpareBlockAllocator<DenseVector>(), space_);
}

// The size can be ignored because the class is final: a request is for one `DenseVector`, which
// fits in `kBlockSize`.
void* DenseVector::operator new(std::size_t /*size*/) { return SpareBlocks::take(); }

void DenseVector::operator delete(void* block) { SpareBlocks::keep(block); }

// Does nothing for short vectors or when a buffer exists, so calling it again keeps the entries
// already there.
void DenseVector::allocate() const {
  if (dim() > kInlineEntries && !values_) values_ = allocate_uninitialised<double>(dim());
}

void DenseVector::write_out_scalar() const {
  require_initialized();
  if (state_ != State::Homogeneous) return;
  allocate();
  std::fill_n(entries(), dim(), scalar_);
  // The vector still counts as homogeneous, so later operations keep using the scalar, and a
  // second request for the entries finds them written and returns at once.
  state_ = State::HomogeneousWrittenOut;
}

std::vector<double> DenseVector::values_copy() const {
  if (!initialized()) return {};
  if (homogeneous()) return std::vector<double>(dim(), scalar_);
  return {entries(), entries() + dim()};
}

// The steps build on each other: an uninitialised vector becomes a homogeneous zero, a homogeneous
// one is written out, and only then is it marked explicit. `values_for_overwrite` keeps the
// existing buffer, so the entries survive the last step.
std::span<double> DenseVector::values_mut() {
  if (!initialized()) set_impl(0.0);
  if (homogeneous()) write_out_scalar();
  return values_for_overwrite();
}

std::span<double> DenseVector::values_for_overwrite() {
  allocate();
  // From here on `scalar_` is stale and must not be read as the vector's value.
  state_ = State::Explicit;
  renew_tag();
  return storage();
}

void DenseVector::set_values(std::span<const double> values) {
  require(std::ssize(values) == dim(), "DenseVector::set_values: {} values for dimension {}",
          values.size(), dim());
  std::copy(values.begin(), values.end(), values_for_overwrite().begin());
}

/// self_i ← f(self_i).
template <class Function>
void DenseVector::transform(Function f) {
  // One evaluation of `f` covers all entries and the result stays homogeneous: scaling a million
  // equal entries costs one multiplication.
  if (homogeneous()) return set_impl(f(scalar_));
  for (double& entry : storage()) entry = f(entry);
}

/// self_i ← f(self_i, x_i).
template <class Function>
void DenseVector::combine(const Vector& x, Function f) {
  const DenseVector& other = as_dense(x);
  // A homogeneous operand fixes the second argument of `f`, so two homogeneous vectors give a
  // homogeneous result.
  if (other.homogeneous()) {
    return transform([f, t = other.scalar_](double entry) { return f(entry, t); });
  }
  const double* operand = other.entries();
  // `old` is taken before `values_for_overwrite` changes the state. For a homogeneous self it is a
  // copy of the scalar, for an explicit one it points at the buffer being written, where entry i
  // is read before it is replaced. With self all 3, operand (1, 2) and a product, the result is
  // (3, 6).
  with_entries(
      [&](auto old) {
        const auto out = values_for_overwrite();
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = f(old[i], operand[i]);
      },
      *this);
}

/// self_i ← term(i) + c·self_i, where c = 0 does not read self.
template <class Term>
void DenseVector::assign_or_accumulate(double c, Term term) {
  // Not the same as multiplying by zero: old entries that are NaN or infinite would turn 0·self
  // into NaN.
  if (c == 0.0) {
    const auto out = values_for_overwrite();
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = term(i);
  } else {
    const auto out = values_mut();
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = term(i) + c * out[i];
  }
}

void DenseVector::copy_impl(const Vector& x) {
  const DenseVector& other = as_dense(x);
  if (other.homogeneous()) return set_impl(other.scalar_);
  set_values(other.values());
}

// Leaves any buffer allocated but marks its content as out of date; `write_out_scalar` refills it
// when entries are asked for.
void DenseVector::set_impl(double value) {
  scalar_ = value;
  state_ = State::Homogeneous;
}

void DenseVector::scal_impl(double alpha) {
  // A factor of 0 gets no short cut, so NaN entries stay NaN and an explicit vector stays
  // explicit.
  if (alpha != 1.0) transform([alpha](double entry) { return alpha * entry; });
}

void DenseVector::axpy_impl(double alpha, const Vector& x) {
  const DenseVector& other = as_dense(x);
  // An explicit self is left alone when x is a homogeneous zero, or when x is explicit and alpha
  // is 0. In the latter case the entries of x are not read, so a NaN among them does not spread.
  if (!homogeneous() && (other.homogeneous() ? other.scalar_ : alpha) == 0.0) return;
  combine(x, [alpha](double entry, double t) { return entry + alpha * t; });
}

void DenseVector::add_scalar_impl(double s) {
  transform([s](double entry) { return s + entry; });
}

void DenseVector::add_two_vectors_impl(double a, const Vector& x, double b, const Vector& y,
                                       double c) {
  const DenseVector& dx = as_dense(x);
  const DenseVector& dy = as_dense(y);
  // An operand with coefficient 0 does not count, so an explicit vector there does not prevent the
  // constant-time path.
  if ((a == 0.0 || dx.homogeneous()) && (b == 0.0 || dy.homogeneous()) &&
      (c == 0.0 || homogeneous())) {
    // A zero factor must hide its value, because `scalar_` of an explicit operand is stale. With a
    // = 2, x = 3, b = −1, y = 4 and c = 0 the result is 6 + 0 − 4 = 2, whatever self held.
    const auto term = [](double factor, double value) {
      return factor == 0.0 ? 0.0 : factor * value;
    };
    return set_impl(term(a, dx.scalar_) + term(c, scalar_) + term(b, dy.scalar_));
  }
  // Getting here means that c is nonzero and self is not homogeneous, as the branch above took the
  // other cases.
  if (a == 0.0 && b == 0.0) return scal_impl(c);
  // Only the operand with the nonzero factor is read, which also saves a multiplication and an
  // addition per entry.
  if (a == 0.0 || b == 0.0) {
    const double factor = a == 0.0 ? b : a;
    with_entries(
        [&](auto v) { assign_or_accumulate(c, [=](std::size_t i) { return factor * v[i]; }); },
        a == 0.0 ? dy : dx);
    return;
  }
  with_entries(
      [&](auto u, auto v) {
        assign_or_accumulate(c, [=](std::size_t i) { return a * u[i] + b * v[i]; });
      },
      dx, dy);
}

void DenseVector::add_vector_quotient_impl(double a, const Vector& z, const Vector& s, double c) {
  const DenseVector& dz = as_dense(z);
  const DenseVector& ds = as_dense(s);
  if (dz.homogeneous() && ds.homogeneous() && (c == 0.0 || homogeneous())) {
    // Multiplies before dividing, in the same order as the loop below: a = 2, z = 3, s = 4 gives 6
    // / 4 = 1.5.
    const double quotient = a * dz.scalar_ / ds.scalar_;
    return set_impl(c == 0.0 ? quotient : c * scalar_ + quotient);
  }
  with_entries(
      [&](auto top, auto bottom) {
        assign_or_accumulate(c, [=](std::size_t i) { return a * top[i] / bottom[i]; });
      },
      dz, ds);
}

void DenseVector::element_wise_divide_impl(const Vector& x) {
  combine(x, [](double entry, double t) { return entry / t; });
}

void DenseVector::element_wise_multiply_impl(const Vector& x) {
  // Multiplying by ones would change nothing, so the loop is skipped.
  if (is_homogeneous(as_dense(x), 1.0)) return;
  combine(x, [](double entry, double t) { return entry * t; });
}

void DenseVector::element_wise_select_impl(const Vector& x) {
  if (is_homogeneous(*this, 0.0) || is_homogeneous(as_dense(x), 1.0)) return;
  if (homogeneous()) return element_wise_multiply_impl(x);
  // The sign of the entry decides: positive yields t, negative yields −t, and zero or NaN stays as
  // it is. An entry of −1 with t = 4 becomes −4.
  combine(x, [](double entry, double t) {
    if (entry > 0.0) return t;
    return entry < 0.0 ? -t : entry;
  });
}

void DenseVector::element_wise_max_impl(const Vector& x) {
  // A NaN entry gives way to t, and a NaN t fails the comparison, so the result is NaN only if
  // both are.
  combine(x, [](double entry, double t) { return t > entry || std::isnan(entry) ? t : entry; });
}

void DenseVector::element_wise_min_impl(const Vector& x) {
  combine(x, [](double entry, double t) { return t < entry || std::isnan(entry) ? t : entry; });
}

void DenseVector::element_wise_reciprocal_impl() {
  transform([](double entry) { return 1.0 / entry; });
}

void DenseVector::element_wise_abs_impl() {
  transform([](double entry) { return std::abs(entry); });
}

void DenseVector::element_wise_sqrt_impl() {
  transform([](double entry) { return std::sqrt(entry); });
}

void DenseVector::element_wise_sgn_impl() {
  // Both comparisons fail for NaN, which therefore maps to 0.
  transform([](double entry) {
    if (entry > 0.0) return 1.0;
    return entry < 0.0 ? -1.0 : 0.0;
  });
}

double DenseVector::dot_impl(const Vector& x) const {
  const DenseVector& other = as_dense(x);
  // The test for a nonempty vector matters because an infinite leftover scalar times dimension 0
  // would give NaN instead of 0. Five entries of 2 against 3 give 2 · 5 · 3 = 30.
  if (repeats_scalar(*this) && other.homogeneous()) return scalar_ * dim() * other.scalar_;
  return with_entries(
      [n = dim()](auto u, auto v) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += u[i] * v[i];
        return sum;
      },
      *this, other);
}

double DenseVector::nrm2_impl() const {
  // Four entries of −3 give 2 · 3 = 6.
  return repeats_scalar(*this) ? std::sqrt(dim()) * std::abs(scalar_) : blas1::nrm2(values());
}

double DenseVector::asum_impl() const {
  return repeats_scalar(*this) ? std::abs(scalar_) * dim() : blas1::asum(values());
}

double DenseVector::amax_impl() const {
  return repeats_scalar(*this) ? std::abs(scalar_) : blas1::amax(values());
}

double DenseVector::max_impl() const {
  // The neutral value for a maximum, so an empty part does not affect a maximum taken over several
  // parts.
  if (dim() == 0) return std::numeric_limits<double>::lowest();
  if (homogeneous()) return scalar_;
  double largest = entries()[0];
  for (const double entry : storage()) largest = std::max(largest, entry);
  return largest;
}

double DenseVector::min_impl() const {
  if (dim() == 0) return std::numeric_limits<double>::max();
  if (homogeneous()) return scalar_;
  double smallest = entries()[0];
  for (const double entry : storage()) smallest = std::min(smallest, entry);
  return smallest;
}

double DenseVector::sum_impl() const {
  if (repeats_scalar(*this)) return scalar_ * dim();
  const auto entries = values();
  return std::accumulate(entries.begin(), entries.end(), 0.0);
}

double DenseVector::sum_logs_impl() const {
  // An empty vector skips this line and sums to 0.
  if (repeats_scalar(*this)) return std::log(scalar_) * dim();
  double sum = 0.0;
  for (const double entry : values()) sum += std::log(entry);
  return sum;
}

// Finds the largest alpha up to 1 for which point + alpha·step keeps at least the share 1 − tau of
// each positive point. With tau = 0.99, point 2 and step −4 the limit is 0.99 / 4 · 2 = 0.495,
// which leaves 2 − 1.98 = 0.02. An empty vector gives 1.
double DenseVector::frac_to_bound_impl(const Vector& delta, double tau) const {
  return with_entries(
      [tau, n = dim()](auto point, auto step) {
        double alpha = 1.0;
        for (int i = 0; i < n; ++i) {
          // The signs of a step follow no pattern, so a division costs less than a branch on them.
          const double limit = (-tau / step[i]) * point[i];
          // The single `&` evaluates both tests without a branch. A zero step may make `limit`
          // infinite or NaN, but the first test rejects it.
          const bool blocks = (step[i] < 0.0) & (limit < alpha);
          if (blocks) [[unlikely]]
            alpha = limit;
        }
        return alpha;
      },
      *this, as_dense(delta));
}

// One NaN or infinite entry makes the sum of absolute values non-finite, so a single reduction
// checks them all.
bool DenseVector::has_valid_numbers_impl() const { return std::isfinite(asum()); }

const DenseVector& as_dense(const Vector& v) {
  const auto* dense = v.as<DenseVector>();
  if (dense == nullptr) {
    fail(
        "Vector argument is not a DenseVector — mixed-type linear algebra is not supported in "
        "v1.0");
  }
  return *dense;
}

// The cast only removes the const added here for the call; the argument itself was not const.
DenseVector& as_dense(Vector& v) { return const_cast<DenseVector&>(as_dense(std::as_const(v))); }

}  // namespace velkin
