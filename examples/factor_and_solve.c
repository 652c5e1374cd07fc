/* The sparse solver on its own, from C: factor a symmetric indefinite matrix and solve with it.
 *
 *     | 2  0  1 |       | 5 |
 *     | 0  3  1 | x  =  | 9 |
 *     | 1  1  0 |       | 3 |
 *
 * "The C interface" in docs/guide.md has the commands that build this program.
 */

#include <stdio.h>
#include <string.h>
#include <tivak.h>

enum { kOrder = 3, kEntries = 4 };

static int factor_and_solve(void* solver, double* rhs) {
  /* The lower triangle, column by column. */
  const int col_ptr[kOrder + 1] = {0, 2, 4, 4};
  const int row_idx[kEntries] = {0, 2, 1, 2};
  const double values[kEntries] = {2, 1, 3, 1};

  int code = tivak_set_structure(solver, kOrder, kEntries, col_ptr, row_idx);
  if (code != TIVAK_SUCCESS) return code;
  memcpy(tivak_values_ptr(solver), values, sizeof values);
  code = tivak_factor(solver, 0, 0);
  if (code != TIVAK_SUCCESS) return code;
  return tivak_solve(solver, 1, rhs);
}

int main(void) {
  double x[kOrder] = {5, 9, 3};
  void* solver = tivak_new();
  const int code = factor_and_solve(solver, x);
  if (code == TIVAK_SUCCESS) {
    printf("x = (%g, %g, %g), negative eigenvalues: %d\n", x[0], x[1], x[2], tivak_num_neg(solver));
  } else {
    fprintf(stderr, "tivak returned %d\n", code);
  }
  tivak_free(solver);
  return code;
}
