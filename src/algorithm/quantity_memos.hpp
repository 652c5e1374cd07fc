#pragma once

#include <array>
#include <optional>

#include "algorithm/calculated_quantities.hpp"

namespace velkin {

/// What `RunelCalculatedQuantities` remembers. For its own source files only.
struct RunelCalculatedQuantities::Memos {
  /// The inputs of a quantity: the tags of up to five vectors, and mu where it enters.
  struct Key {
    std::array<Tag, 5> tags;
    double mu = 0.0;

    friend bool operator==(const Key&, const Key&) = default;
  };

  /// One quantity at the current and at the trial point. Each has a slot of its own, so that no
  /// number of trials evicts the current value, and each looks into the other's slot, so that
  /// nothing is computed again when a trial point is accepted.
  template <class T>
  class Memo {
   public:
    template <class Compute>
    T get(Point point, const Key& key, Compute&& compute) {
      std::optional<Entry>& own = point == Point::Curr ? curr_ : trial_;
      const std::optional<Entry>& other = point == Point::Curr ? trial_ : curr_;
      if (own && own->key == key) return own->value;
      if (other && other->key == key) {
        own = other;
      } else {
        own.reset();  // First, so that the new value can take the memory of the old one.
        own = Entry{key, compute()};
      }
      return own->value;
    }

   private:
    struct Entry {
      Key key;
      T value;
    };
    std::optional<Entry> curr_;
    std::optional<Entry> trial_;
  };

  /// A quantity that exists once for x and once for s.
  struct PrimalMemos {
    Memo<VectorPtr>& operator[](Part primal) { return primal == Part::X ? x : s; }

    Memo<VectorPtr> x;
    Memo<VectorPtr> s;
  };

  Memo<double> f;
  Memo<VectorPtr> grad_f, c, d, d_minus_s;
  Memo<MatrixPtr> jac_c, jac_d;
  Memo<SymMatrixPtr> hessian;
  Memo<VectorPtr> grad_lag_x, grad_lag_s;
  Memo<double> unscaled_violation;
  PerBoundFamily<Memo<VectorPtr>> slack, products;
  PrimalMemos sigma, grad_barrier_obj, grad_lag_with_damping;
  /// These depend on the bounds alone. Null until first needed.
  PerBoundFamily<VectorPtr> damping_indicator;
};

}  // namespace velkin
