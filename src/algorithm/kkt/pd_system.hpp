#pragma once

#include <array>
#include <span>

#include "algorithm/bound_family.hpp"
#include "algorithm/kkt/pd_perturbation_handler.hpp"
#include "linalg/matrix.hpp"

namespace velkin {

struct AugSystem;
class RunelCalculatedQuantities;

/// The eight parts of an iterate of either form, borrowed for reading.
struct IteratesView : IterateParts<const Vector*> {
  template <class Pointer>
  IteratesView(const IterateParts<Pointer>& parts) {
    for (const Part part : kParts) (*this)[part] = parts[part].get();
  }
};

/// The matrix M of the primal-dual system at one iterate. With P, S and Z the expansion matrix, the
/// slacks and the multipliers of a bound family, its rows are
///
///     (W + δx)·Δx + J_cᵀ·Δy_c + J_dᵀ·Δy_d − Σ sign·P·Δz = r_x
///     δs·Δs − Δy_d − Σ sign·P·Δz                        = r_s
///     J_c·Δx − δc·Δy_c                                  = r_c
///     J_d·Δx − Δs − δd·Δy_d                             = r_d
///     sign·Z·Pᵀ·Δprimal + S·Δz                          = r_z   (for each family).
///
/// Eliminating the four Δz leaves the symmetric augmented system.
class PdSystem {
 public:
  static constexpr std::array kInputNames = {
      "w",         "j_c",       "j_d",       "z_l",       "z_u",     "v_l",    "v_u",
      "slack_x_l", "slack_x_u", "slack_s_l", "slack_s_u", "sigma_x", "sigma_s"};
  using Tags = std::array<Tag, kInputNames.size()>;

  /// The system of the current iterate; `data.w` must be set.
  PdSystem(const RunelData& data, RunelCalculatedQuantities& cq);

  /// Equal tags mean an equal matrix.
  [[nodiscard]] Tags tags() const;
  /// The number of negative eigenvalues that the augmented system must have.
  [[nodiscard]] int constraint_count() const { return j_c_->n_rows() + j_d_->n_rows(); }
  /// Borrows from this object.
  [[nodiscard]] AugSystem augmented(const Perturbation& perturbation) const;

  /// The x or s block of the augmented right-hand side: `rhs[primal]` itself where there are no
  /// bounds to eliminate, else `scratch`.
  [[nodiscard]] const Vector& condense(Part primal, const IteratesView& rhs, Vector& scratch) const;
  /// Completes a solution of the augmented system with the four Δz.
  void recover_bound_multipliers(const IteratesView& rhs, IteratesVectorMut& sol) const;
  /// resid ← M·sol − rhs.
  void compute_residuals(const Perturbation& perturbation, const IteratesView& rhs,
                         const IteratesVectorMut& sol, IteratesVectorMut& resid) const;

  // The same elimination on flat arrays, which hold their blocks in the order of `kParts`.

  /// Whether the four P are plain expansion matrices, which work on dense vectors only.
  [[nodiscard]] bool supports_flat_arrays() const;
  [[nodiscard]] std::size_t augmented_dim() const;
  [[nodiscard]] std::size_t dim() const;
  void condense(std::span<const double> rhs, std::span<double> aug_rhs) const;
  /// `sol` starts with the solution of the augmented system; the rest of it is written.
  void recover_bound_multipliers(std::span<const double> rhs, std::span<double> sol) const;

 private:
  struct Bounds {
    const Matrix* expansion;
    VectorPtr slack;
    VectorPtr multiplier;
  };

  template <class Visit>
  void for_each_flat_bound(Visit visit) const;

  SymMatrixPtr w_;
  MatrixPtr j_c_;
  MatrixPtr j_d_;
  VectorPtr sigma_x_;
  VectorPtr sigma_s_;
  PerBoundFamily<Bounds> bounds_;
};

}  // namespace velkin
