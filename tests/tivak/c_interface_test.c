/* Drives the C interface as an outside caller would: from plain C, through the public header. */

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tivak.h"

/* Main turns this into 0 or 1, since an exit status taken from the count itself could wrap round
   to 0. */
static int failures = 0;

/* A macro, so that the text and line are those of the call. A failed check does not end the
   function it stands in. */
#define CHECK(condition) check((condition), #condition, __LINE__)

static void check(int holds, const char* text, int line) {
  if (holds) return;
  fprintf(stderr, "line %d: %s does not hold\n", line, text);
  ++failures;
}

/* An absolute bound, fit for values near 1. A NaN compares false and so fails the check. */
static int near(double a, double b) { return fabs(a - b) < 1e-14; }

/* [1 2; 2 1], whose eigenvalues are 3 and -1. */
static const int kColumns[] = {0, 2, 3};
/* Lower triangle only: column 0 holds rows 0 and 1, column 1 holds row 1. */
static const int kRows[] = {0, 1, 1};
static const double kValues[] = {1, 2, 1};

static void load(void* solver) {
  CHECK(tivak_set_structure(solver, 2, 3, kColumns, kRows) == TIVAK_SUCCESS);
  /* Setting a structure clears the values, also on a handle that held a matrix before. */
  CHECK(tivak_values_ptr(solver)[2] == 0.0);
  memcpy(tivak_values_ptr(solver), kValues, sizeof kValues);
}

static void calls_without_a_matrix_fail(void* solver) {
  double x = 1;
  CHECK(tivak_values_ptr(solver) == NULL);
  CHECK(tivak_factor(solver, 0, 0) == TIVAK_ERROR);
  CHECK(tivak_solve(solver, 1, &x) == TIVAK_ERROR);
  /* A null handle answers -1, while a live one without a factor has counted no negative
     eigenvalues. Both pivot queries use -1.0 for "none". */
  CHECK(tivak_num_neg(solver) == (solver == NULL ? -1 : 0));
  CHECK(tivak_min_pivot(solver) == -1.0 && tivak_max_pivot(solver) == -1.0);
}

static void factors_and_solves(void* solver) {
  /* Two right-hand sides, one after the other: (5, 4) has the solution (1, 2), and (3, 3) has (1,
     1). */
  double x[] = {5, 4, 3, 3};
  load(solver);
  CHECK(tivak_factor(solver, 1, 1) == TIVAK_SUCCESS);
  /* These are the magnitudes for the scaled matrix [0.5 1; 1 0.5], whose eigenvalues are 1.5 and
     -0.5, rather than for the values passed in. */
  CHECK(near(tivak_min_pivot(solver), 0.5) && near(tivak_max_pivot(solver), 1.5));
  CHECK(tivak_factor(solver, 0, 0) == TIVAK_SUCCESS);
  /* The second argument switches the inertia check on and the third is the expected number of
     negative eigenvalues. A wrong count is reported, yet the factor is kept: the count and the
     solve below use it. */
  CHECK(tivak_factor(solver, 1, 0) == TIVAK_WRONG_INERTIA);
  CHECK(tivak_num_neg(solver) == 1);
  CHECK(tivak_solve(solver, 0, x) == TIVAK_ERROR && tivak_solve(solver, 1, NULL) == TIVAK_ERROR);
  CHECK(tivak_solve(solver, 2, x) == TIVAK_SUCCESS);
  CHECK(near(x[0], 1) && near(x[1], 2) && near(x[2], 1) && near(x[3], 1));
}

static void bad_structures_leave_the_handle_as_it_was(void* solver) {
  /* Column starts: past the end, decreasing, not from 0, and ending short of the count. Rows:
     above the diagonal, unsorted, too large, and negative. */
  static const int bad_columns[][3] = {{0, 5, 3}, {0, -1, 3}, {1, 2, 3}, {0, 2, 2}};
  static const int bad_rows[][3] = {{0, 1, 0}, {1, 0, 1}, {0, 2, 1}, {-1, 0, 1}};
  double x[] = {3, 3};
  load(solver);
  CHECK(tivak_factor(solver, 0, 0) == TIVAK_SUCCESS);
  for (int k = 0; k < 4; ++k) {
    /* Each bad array is paired with a good one, so a refusal can only come from the array under
       test. */
    CHECK(tivak_set_structure(solver, 2, 3, bad_columns[k], kRows) == TIVAK_ERROR);
    CHECK(tivak_set_structure(solver, 2, 3, kColumns, bad_rows[k]) == TIVAK_ERROR);
  }
  CHECK(tivak_set_structure(solver, -1, 3, kColumns, kRows) == TIVAK_ERROR);
  CHECK(tivak_set_structure(solver, 2, -1, kColumns, kRows) == TIVAK_ERROR);
  CHECK(tivak_set_structure(solver, 2, 3, NULL, kRows) == TIVAK_ERROR);
  /* The factor from before the refused calls must still answer and solve. */
  CHECK(tivak_num_neg(solver) == 1);
  CHECK(tivak_solve(solver, 1, x) == TIVAK_SUCCESS && near(x[0], 1));
}

/* Row indices past the count that the column pointers give are never read. */
static void a_count_beyond_the_row_indices_is_refused(void* solver) {
  /* Allocated at its exact size, so that a read past the third index leaves the allocation, where
     a memory checker can see it. The column starts end at 3, which is enough to refuse 1000 and 4. */
  int* rows = malloc(sizeof kRows);
  memcpy(rows, kRows, sizeof kRows);
  CHECK(tivak_set_structure(solver, 2, 1000, kColumns, rows) == TIVAK_ERROR);
  CHECK(tivak_set_structure(solver, 2, 4, kColumns, rows) == TIVAK_ERROR);
  CHECK(tivak_set_structure(solver, 2, 3, kColumns, rows) == TIVAK_SUCCESS);
  free(rows);
}

static void an_earlier_factor_is_never_used(void* solver) {
  double x[] = {3, 3};
  load(solver);
  CHECK(tivak_factor(solver, 0, 0) == TIVAK_SUCCESS);
  /* Loading the very same matrix again still discards the factor, since the values are cleared and
     rewritten. */
  load(solver);
  CHECK(tivak_num_neg(solver) == 0);
  CHECK(tivak_solve(solver, 1, x) == TIVAK_ERROR);
  CHECK(tivak_min_pivot(solver) == -1.0 && tivak_max_pivot(solver) == -1.0);
  /* Gives the failing call below a good factor to discard; without it the checks after the NaN
     would prove nothing. */
  CHECK(tivak_factor(solver, 0, 0) == TIVAK_SUCCESS);
  tivak_values_ptr(solver)[1] = NAN;
  CHECK(tivak_factor(solver, 0, 0) == TIVAK_ERROR);
  /* A refused solve must leave the right-hand side as it was. */
  CHECK(tivak_solve(solver, 1, x) == TIVAK_ERROR && x[0] == 3);
  CHECK(tivak_min_pivot(solver) == -1.0 && tivak_max_pivot(solver) == -1.0);
}

/* [1 0; 0 0]: a system with a solution is solved, and one without is not said to be. */
static void a_singular_matrix_solves_only_what_has_a_solution(void* solver) {
  double consistent[] = {2, 0};
  double inconsistent[] = {2, 1};
  CHECK(tivak_set_structure(solver, 2, 3, kColumns, kRows) == TIVAK_SUCCESS);
  /* The other values are already zero from setting the structure. */
  tivak_values_ptr(solver)[0] = 1;
  const int code = tivak_factor(solver, 0, 0);
  /* Either code is allowed, as long as the zero pivot is reported and the solves behave as below. */
  CHECK(code == TIVAK_SUCCESS || code == TIVAK_SINGULAR);
  CHECK(tivak_min_pivot(solver) == 0.0);
  CHECK(tivak_solve(solver, 1, consistent) == TIVAK_SUCCESS && near(consistent[0], 2));
  /* The second equation reads 0 = 1, so no solution exists and the input has to come back
     unchanged. */
  CHECK(tivak_solve(solver, 1, inconsistent) == TIVAK_ERROR);
  CHECK(inconsistent[0] == 2 && inconsistent[1] == 1);
}

static void an_empty_matrix_has_no_pivots(void* solver) {
  double x = 1;
  CHECK(tivak_set_structure(solver, 0, 0, kColumns, kRows) == TIVAK_SUCCESS);
  /* Non-null even without entries, because a null pointer means that no matrix is set. */
  CHECK(tivak_values_ptr(solver) != NULL);
  CHECK(tivak_factor(solver, 1, 0) == TIVAK_SUCCESS);
  CHECK(tivak_solve(solver, 1, &x) == TIVAK_SUCCESS);
  CHECK(tivak_min_pivot(solver) == -1.0);
}

/* The Laplacian of a path of 100,000 points has condition about 4e9: a random right-hand side
 * leaves a residual far above 1e-10 of its own size, but a backward error of a few roundings. */
static void an_ill_conditioned_matrix_is_solved_to_a_small_backward_error(void* solver) {
  /* An enum, because a const int is no constant expression in C. */
  enum { kOrder = 100000 };
  int* columns = malloc((kOrder + 1) * sizeof *columns);
  int* rows = malloc((2 * kOrder - 1) * sizeof *rows);
  double* b = malloc(kOrder * sizeof *b);
  double* x = malloc(kOrder * sizeof *x);
  CHECK(columns && rows && b && x);
  if (!(columns && rows && b && x)) return;
  /* Each column holds its diagonal and the entry below, the last one only its diagonal: 2 · 100000
     - 1 entries. The extra round writes the final column start and then leaves. */
  for (int j = 0, k = 0; j <= kOrder; ++j) {
    columns[j] = k;
    if (j == kOrder) break;
    rows[k++] = j;
    if (j + 1 < kOrder) rows[k++] = j + 1;
  }
  CHECK(tivak_set_structure(solver, kOrder, 2 * kOrder - 1, columns, rows) == TIVAK_SUCCESS);
  /* The diagonals lie at the even positions and the entries below them at the odd ones. */
  for (int k = 0; k < 2 * kOrder - 1; ++k) tivak_values_ptr(solver)[k] = k % 2 == 0 ? 2 : -1;
  unsigned state = 1;
  for (int i = 0; i < kOrder; ++i) {
    /* Unsigned overflow wraps by definition, so the sequence is the same at each run. The upper 24
       bits give a value from -0.5 up to, but not including, 0.5. */
    state = state * 1103515245u + 12345u;
    b[i] = (double)(state >> 8) / (1 << 24) - 0.5;
    x[i] = b[i];
  }
  CHECK(tivak_factor(solver, 1, 0) == TIVAK_SUCCESS);
  CHECK(tivak_solve(solver, 1, x) == TIVAK_SUCCESS);
  double residual = 0, residual_2 = 0, b_size = 0, b_2 = 0, x_size = 0;
  for (int i = 0; i < kOrder; ++i) {
    const double left = i > 0 ? x[i - 1] : 0, right = i + 1 < kOrder ? x[i + 1] : 0;
    const double r = b[i] - (2 * x[i] - left - right);
    residual = fmax(residual, fabs(r));
    residual_2 += r * r;
    b_size = fmax(b_size, fabs(b[i]));
    b_2 += b[i] * b[i];
    x_size = fmax(x_size, fabs(x[i]));
  }
  /* The largest absolute row sum is 1 + 2 + 1 = 4, which makes this a bound on the backward error. */
  CHECK(residual <= 1e-14 * (4 * x_size + b_size));
  /* Squared, this says that the residual exceeds 1e-10 of the right-hand side, so a solver judging
     by that ratio would reject this good solution. */
  CHECK(residual_2 > 1e-20 * b_2);
  free(columns);
  free(rows);
  free(b);
  free(x);
}

int main(void) {
  void* solver = tivak_new();
  calls_without_a_matrix_fail(NULL);
  /* Has to run before the tests below, which set a matrix. Those can share the handle because each
     sets its own structure first. */
  calls_without_a_matrix_fail(solver);
  factors_and_solves(solver);
  bad_structures_leave_the_handle_as_it_was(solver);
  a_count_beyond_the_row_indices_is_refused(solver);
  an_earlier_factor_is_never_used(solver);
  a_singular_matrix_solves_only_what_has_a_solution(solver);
  an_empty_matrix_has_no_pivots(solver);
  an_ill_conditioned_matrix_is_solved_to_a_small_backward_error(solver);
  tivak_free(solver);
  tivak_free(NULL);
  return failures != 0;
}
