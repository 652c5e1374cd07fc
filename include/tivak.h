/* tivak: sparse symmetric indefinite LDL^T factorisation, with inertia.
 *
 * The functions are exported by Velkin's extension module, the file `velkin._velkin.__file__`.
 *
 *     void* solver = tivak_new();
 *     tivak_set_structure(solver, n, nnz, col_ptr, row_idx);
 *     memcpy(tivak_values_ptr(solver), values, nnz * sizeof(double));
 *     if (tivak_factor(solver, 0, 0) == TIVAK_SUCCESS) tivak_solve(solver, 1, rhs);
 *     tivak_free(solver);
 *
 * Write new values and factor again as often as needed: a pattern is analysed only once. Handles
 * are independent, and each may be used by one thread at a time. Results are the same, bit for bit,
 * for every number of threads.
 *
 * Environment variables are compared exactly. "On" is 1, on, yes or true; "off" is 0, off, no or
 * false. A value that is not understood counts as no value.
 *
 * Read by tivak_new:
 *   TIVAK_SCALING                mc64, infnorm or identity; otherwise chosen by the matrix.
 *   TIVAK_PIVTOL                 The threshold of the pivot test, at least 0. Default 1e-8, and
 *                                0.01 for a matrix whose factor turns out useless with that.
 *   TIVAK_STATIC_PIVOT           Raise pivots to this times the norm of the scaled matrix.
 *   TIVAK_WARN_PARTIAL_SINGULAR  On: warn when the mc64 scaling leaves variables unmatched.
 *   TIVAK_PARALLEL               Off: factor on the calling thread only.
 * Read at a handle's first large factorisation:
 *   TIVAK_NUM_THREADS            The most threads to use. Default: all available CPUs.
 * Read at every call:
 *   TIVAK_REFINE                 Off: solve without iterative refinement.
 *   TIVAK_FACTOR_TRACE           1 or on: a line on standard error for each factorisation,
 *   TIVAK_MC64_TRACE             1 or on: and for each matching.
 * Read once in a process:
 *   TIVAK_TRACE_SUPERNODE        Anything but 0, off, false or nothing: a line for each front.
 */

#ifndef TIVAK_H
#define TIVAK_H

#if defined(__GNUC__)
#define TIVAK_API __attribute__((visibility("default")))
#else
#define TIVAK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The codes of tivak_set_structure, tivak_factor and tivak_solve. */
enum {
  TIVAK_SUCCESS = 0,
  TIVAK_SINGULAR = 1,      /* The matrix is singular, or too near it for its inertia to be told. */
  TIVAK_WRONG_INERTIA = 2, /* Factored, but with another number of negative eigenvalues. */
  TIVAK_ERROR = 3          /* A bad argument, a call out of order, a NaN, or no memory. */
};

/* A new handle, or NULL if there is no memory for one. */
TIVAK_API void* tivak_new(void);

/* Copies the pattern of the lower triangle, in compressed columns with indices from 0. col_ptr has
 * n + 1 entries that run from 0 to nnz; the rows of column j ascend strictly and are at least j.
 * The values are then zero, and there is nothing to solve with until the next tivak_factor.
 * After TIVAK_ERROR the handle is as it was. */
TIVAK_API int tivak_set_structure(void* handle, int n, int nnz, const int* col_ptr,
                                  const int* row_idx);

/* Where the nnz values are to be written, in the order of row_idx; NULL without a structure. The
 * address is valid until the next successful tivak_set_structure, or tivak_free. */
TIVAK_API double* tivak_values_ptr(void* handle);

/* Factors the matrix. TIVAK_SUCCESS and TIVAK_WRONG_INERTIA give the matrix's own number of
 * negative eigenvalues, under every TIVAK_SCALING, on any number of threads, and on every call of
 * a handle, whatever earlier calls left; with TIVAK_WRONG_INERTIA (check_inertia not 0) it is not
 * expected_neg, and the factor can be used all the same. A matrix whose pivots all pass their tests
 * is counted so, however small its pivots.
 *
 * A singular matrix gives TIVAK_SUCCESS with zero pivots, which make tivak_min_pivot 0, and with
 * its own number of negative eigenvalues; or TIVAK_SINGULAR. A zero pivot stands for an
 * eigenvalue that the factor cannot tell from zero: it raises the pivot to 1e-6 times the norm of
 * the scaled matrix, so that refinement can prove the signs of all the others. A few more pivots
 * than the matrix has zero eigenvalues may count as zero. TIVAK_SINGULAR says that the factor
 * cannot prove the count, or that its zero pivots may belong to the scaling rather than to the
 * matrix, as they may under TIVAK_SCALING infnorm or identity; tivak_num_neg then keeps its
 * earlier value. Either way the factor is kept, and tivak_solve solves the systems that have a
 * solution.
 *
 * Most calls make one numeric factorisation. Where the first factor leaves doubt (a line of
 * noise, a cascade break or pivot growth that spoils it, zero pivots that the scaling may have
 * made), tivak_factor tries other settings. Each factorisation of a call has a reason of its own,
 * of seven, so a call makes at most seven factorisations. */
TIVAK_API int tivak_factor(void* handle, int check_inertia, int expected_neg);

/* Overwrites nrhs right-hand sides of length n, one after the other in rhs, with their solutions.
 * Refinement reads the values, so they must not have changed since tivak_factor. A refined
 * solution is judged by its backward error, ||b - A x|| / (||A|| ||x|| + ||b||) in the infinity
 * norm, which must be at most 16 times the machine epsilon: that is what a backward-stable solve
 * gives, however ill-conditioned the matrix, and the residual itself may be far from small. Where
 * refinement cannot get there, as for a singular system that has no solution, or a factor too far
 * from its matrix, tivak_solve gives TIVAK_ERROR and leaves rhs as it was. With TIVAK_REFINE off
 * nothing is judged. */
TIVAK_API int tivak_solve(void* handle, int nrhs, double* rhs);

/* The number of negative eigenvalues at the last tivak_factor that gave TIVAK_SUCCESS or
 * TIVAK_WRONG_INERTIA; 0 if there was none for this structure, and -1 for NULL. */
TIVAK_API int tivak_num_neg(void* handle);

/* The smallest and the largest magnitude among the pivots of the scaled matrix, where a 2x2 pivot
 * counts with its two eigenvalues. -1 if the factor has none, and wherever tivak_solve would
 * refuse: before the first tivak_factor of a structure, and after one that gave TIVAK_ERROR. */
TIVAK_API double tivak_min_pivot(void* handle);
TIVAK_API double tivak_max_pivot(void* handle);

/* Releases the handle. NULL is allowed. */
TIVAK_API void tivak_free(void* handle);

#ifdef __cplusplus
}
#endif

#endif /* TIVAK_H */
