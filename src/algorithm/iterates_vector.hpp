#pragma once

#include <array>
#include <memory>

#include "linalg/vector.hpp"

namespace velkin {

/// The parts of a primal-dual iterate, in the order in which they are stacked.
enum class Part { X, S, Yc, Yd, Zl, Zu, Vl, Vu };

inline constexpr std::array kParts = {Part::X,  Part::S,  Part::Yc, Part::Yd,
                                      Part::Zl, Part::Zu, Part::Vl, Part::Vu};

/// One `T` for each part of an iterate, reached by name or, in loops, by `Part`.
template <class T>
struct IterateParts {
  T x;    ///< Variables.
  T s;    ///< Slacks of the inequalities d(x) − s = 0.
  T y_c;  ///< Multipliers of c(x) = 0.
  T y_d;  ///< Multipliers of d(x) − s = 0.
  T z_l;  ///< Multipliers of the lower bounds on x.
  T z_u;  ///< Multipliers of the upper bounds on x.
  T v_l;  ///< Multipliers of the lower bounds on s.
  T v_u;  ///< Multipliers of the upper bounds on s.

  T& operator[](Part part) { return this->*member(part); }
  const T& operator[](Part part) const { return this->*member(part); }

 private:
  static T IterateParts::*member(Part part) {
    static constexpr std::array kMembers = {
        &IterateParts::x,   &IterateParts::s,   &IterateParts::y_c, &IterateParts::y_d,
        &IterateParts::z_l, &IterateParts::z_u, &IterateParts::v_l, &IterateParts::v_u};
    return kMembers[static_cast<std::size_t>(part)];
  }
};

struct IteratesVectorMut;

/// A primal-dual point, direction or right-hand side that no longer changes. No part is null, and
/// a copy shares the parts: to replace one, copy the iterate and assign that part.
struct IteratesVector : IterateParts<VectorPtr> {
  /// Eight dense parts of the given dimensions, with no values yet.
  [[nodiscard]] static IteratesVector uninitialized(const IterateParts<int>& dims);

  /// Parts of the same shapes, with no values yet.
  [[nodiscard]] IteratesVectorMut make_new() const;
  [[nodiscard]] IteratesVectorMut make_new_copy() const;
  [[nodiscard]] IteratesVectorMut make_new_zero() const;

  /// The largest magnitude of any entry; NaN if there is one.
  [[nodiscard]] double amax() const;
  /// The number of bounds on x and s together.
  [[nodiscard]] int bound_count() const {
    return z_l->dim() + z_u->dim() + v_l->dim() + v_u->dim();
  }
};

/// An iterate under construction, which owns its parts. They are held as shared pointers only so
/// that `freeze` can hand them on without a new count for each.
struct IteratesVectorMut : IterateParts<std::shared_ptr<Vector>> {
  IteratesVectorMut() = default;
  IteratesVectorMut(IteratesVectorMut&&) = default;
  IteratesVectorMut& operator=(IteratesVectorMut&&) = default;
  IteratesVectorMut(const IteratesVectorMut&) = delete;
  IteratesVectorMut& operator=(const IteratesVectorMut&) = delete;
  ~IteratesVectorMut() = default;

  /// Parts of the same shapes, with no values yet.
  [[nodiscard]] IteratesVectorMut make_new() const;

  /// this ← a·other + c·this. With c = 0, this is not read.
  void add_one_vector(double a, const IteratesVector& other, double c);
  void add_one_vector(double a, const IteratesVectorMut& other, double c);
  /// this ← this + a·other.
  void axpy(double a, const IteratesVector& other);

  /// The largest magnitude of any entry; NaN if there is one.
  [[nodiscard]] double amax() const;

  /// Gives the parts away without copying their values.
  [[nodiscard]] IteratesVector freeze() &&;
};

/// curr + α·delta, where α is `alpha_primal` for x and s, `alpha_y` for the constraint multipliers
/// and `alpha_dual` for the bound multipliers.
[[nodiscard]] IteratesVector make_trial_iterate(const IteratesVector& curr,
                                                const IteratesVector& delta, double alpha_primal,
                                                double alpha_y, double alpha_dual);

}  // namespace velkin
