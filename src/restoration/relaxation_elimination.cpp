/*
 * Condenses the relaxation rows out of an augmented system and recovers their steps once the
 * smaller system is solved. The reduced diagonal has to be requested first, because it stores the
 * reciprocals that the right-hand side and the back substitution both read.
 */
#include "restoration/relaxation_elimination.hpp"

#include <vector>

#include "common/error.hpp"
#include "linalg/fused.hpp"

namespace velkin {
namespace {

DenseVector shifted_reciprocal(const Vector& diagonal, double shift) {
  DenseVector w(diagonal.dim());
  for_each_entry([shift](double& out, double d) { out = 1.0 / (d + shift); }, overwrite(w),
                 diagonal);
  return w;
}

std::vector<int> first(std::span<const int> indices, int count) {
  return {indices.begin(), indices.begin() + count};
}

}  // namespace

const Matrix& RelaxationElimination::reduced_jacobian(const GenTMatrix& jacobian, int n) {
  return *jacobian_.get_or_compute(jacobian.tag(), [&] {
    // Each constraint row owns two relaxation entries, and these must come last in the triplets:
    // 10 entries in 3 rows leave the first 4 for J.
    const int nnz = jacobian.nnz() - 2 * jacobian.n_rows();
    require(nnz >= 0, "AugRestoSystemSolver: a Jacobian lacks the entries of the relaxations");
    // The structure is copied from the first Jacobian only; later calls supply just new values for
    // it.
    if (!jacobian_space_) {
      jacobian_space_ = GenTMatrixSpace::create(jacobian.n_rows(), n, first(jacobian.irows(), nnz),
                                                first(jacobian.jcols(), nnz));
    }
    return std::make_shared<GenTMatrix>(jacobian_space_, jacobian.values().first(nnz));
  });
}

const Vector& RelaxationElimination::reduced_diagonal(const CompoundVector& d_x, double delta_x,
                                                      const Vector* d) {
  // The key covers all inputs of the computation, including an absent D. The member shares
  // ownership of the entry, so w outlives its replacement in the cache.
  diagonals_ = diagonals_cache_.get_or_compute({d_x.tag(), tag_or_absent(d)}, {delta_x}, [&] {
    auto diagonals = std::make_shared<Diagonals>(Diagonals{
        shifted_reciprocal(d_x.comp(blocks_.n), delta_x),
        shifted_reciprocal(d_x.comp(blocks_.p), delta_x), DenseVector(d_x.comp(blocks_.n).dim())});
    diagonals->reduced.add_two_vectors(1.0, diagonals->w_n, 1.0, diagonals->w_p, 0.0);
    if (d != nullptr) diagonals->reduced.axpy(1.0, *d);
    return diagonals;
  });
  return diagonals_->reduced;
}

// With w_n = 0.5, w_p = 0.25, r = 3, r_n = 2 and r_p = 4, the entry is 3 − 1 + 1 = 3.
DenseVector RelaxationElimination::reduced_rhs(const CompoundVector& r_x, const Vector& r) const {
  DenseVector reduced(r.dim());
  for_each_entry([](double& out, double r_y, double w_n, double r_n, double w_p,
                    double r_p) { out = r_y - w_n * r_n + w_p * r_p; },
                 overwrite(reduced), r, diagonals_->w_n, r_x.comp(blocks_.n), diagonals_->w_p,
                 r_x.comp(blocks_.p));
  return reduced;
}

// The reciprocals must still be those of the system that gave `sol_y`; a call of reduced_diagonal
// with other inputs in between would make the steps inconsistent with it.
void RelaxationElimination::back_substitute(const CompoundVector& r_x, const Vector& sol_y,
                                            CompoundVector& sol_x) const {
  for_each_entry([](double& dn, double w, double r, double dy) { dn = w * (r - dy); },
                 overwrite(sol_x.comp_mut(blocks_.n)), diagonals_->w_n, r_x.comp(blocks_.n), sol_y);
  for_each_entry([](double& dp, double w, double r, double dy) { dp = w * (r + dy); },
                 overwrite(sol_x.comp_mut(blocks_.p)), diagonals_->w_p, r_x.comp(blocks_.p), sol_y);
}

}  // namespace velkin
