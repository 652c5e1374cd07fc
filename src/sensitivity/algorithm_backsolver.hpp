#pragma once

#include <array>
#include <memory>
#include <span>

#include "algorithm/iterates_vector.hpp"
#include "algorithm/solve_context.hpp"

namespace velkin {

/// Solves the KKT system of a converged run's final iterate, for flat right-hand sides.
///
/// A flat KKT vector stacks the parts of an iterate in the order of `kParts`. It is in the
/// internal space: scaled, and without fixed variables.
class PdSensBacksolver {
 public:
  using BlockDims = std::array<std::size_t, kParts.size()>;

  /// Factors the matrix, once and for all: no later call evaluates any of the problem's functions.
  explicit PdSensBacksolver(std::shared_ptr<SolveContext> context);

  /// False if the matrix could not be factored: every solve then fails.
  [[nodiscard]] bool factored() const { return factored_; }
  [[nodiscard]] const BlockDims& block_dims() const { return sizes_; }
  [[nodiscard]] std::size_t kkt_dim() const;
  /// The entries of one block within a flat vector.
  template <class T>
  [[nodiscard]] std::span<T> block(std::span<T> flat, Part part) const {
    return flat.subspan(offset(part), sizes_[static_cast<std::size_t>(part)]);
  }
  [[nodiscard]] std::size_t offset(Part part) const;
  [[nodiscard]] SolveContext& context() const { return *context_; }

  /// False if a length is wrong or there is no finite solution. `lhs` may be `rhs`.
  [[nodiscard]] bool solve(std::span<const double> rhs, std::span<double> lhs);
  /// The same for `n_rhs` vectors that lie one after another. The arrays must not overlap.
  [[nodiscard]] bool solve_many_cached(std::span<const double> rhs, std::span<double> lhs,
                                       std::size_t n_rhs);

 private:
  bool solve_for_stored_rhs();

  std::shared_ptr<SolveContext> context_;
  BlockDims sizes_{};
  IteratesVectorMut rhs_;
  IteratesVectorMut solution_;
  bool factored_ = false;
};

}  // namespace velkin
