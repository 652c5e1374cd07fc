/*
 * Checks that a QP and a working set have consistent sizes and bounds, and evaluates the objective
 * and matrix products on triplet matrices. Validation reports the first problem it meets, with
 * dimensions before bounds, because the bound loops index arrays by n and m. The products trust
 * their sizes, so validation belongs before them. Triplet indices count from 1 and are lowered by
 * one at each access.
 */
#include "qp/qp_problem.hpp"

#include "common/number_format.hpp"
#include "linalg/blas1.hpp"

namespace velkin {
namespace {

using enum QpError::Kind;

QpExpected<void> validate_dimensions(const QpProblem& p) {
  const auto mismatch = [](std::string text) {
    return qp_failure(DimensionMismatch, std::move(text));
  };
  if (p.h->n_rows() != p.n) {
    return mismatch(fmt::format("H is {0}×{0} but n = {1}", p.h->n_rows(), p.n));
  }
  if (std::ssize(p.g) != p.n) {
    return mismatch(fmt::format("g.len() = {} but n = {}", p.g.size(), p.n));
  }
  // The matrix is read even when m = 0, so a problem without rows still needs a 0×n matrix rather
  // than a null pointer.
  if (p.a->n_rows() != p.m || p.a->n_cols() != p.n) {
    return mismatch(
        fmt::format("A is {}×{} but expected {}×{}", p.a->n_rows(), p.a->n_cols(), p.m, p.n));
  }
  if (std::ssize(p.bl) != p.m || std::ssize(p.bu) != p.m) {
    return mismatch(
        fmt::format("bl.len() = {}, bu.len() = {}, but m = {}", p.bl.size(), p.bu.size(), p.m));
  }
  if (std::ssize(p.xl) != p.n || std::ssize(p.xu) != p.n) {
    return mismatch(
        fmt::format("xl.len() = {}, xu.len() = {}, but n = {}", p.xl.size(), p.xu.size(), p.n));
  }
  return {};
}

}  // namespace

QpExpected<void> validate_qp(const QpProblem& p) {
  if (auto valid = validate_dimensions(p); !valid) return valid;
  for (int j = 0; j < p.m; ++j) {
    // Equal bounds pass, as they make an equality row.
    if (p.bl[j] > p.bu[j]) {
      return qp_failure(InvertedBounds,
                        format_text("constraint row {}: bl = {} > bu = {}", j, p.bl[j], p.bu[j]));
    }
  }
  for (int i = 0; i < p.n; ++i) {
    if (p.xl[i] > p.xu[i]) {
      return qp_failure(InvertedBounds,
                        format_text("variable {}: xl = {} > xu = {}", i, p.xl[i], p.xu[i]));
    }
  }
  return {};
}

// The sizes are passed in because the working set carries only statuses. Later code joins its two
// lists into one indexed by slot, so a wrong length would shift or overrun the slots.
QpExpected<void> validate_working_set(const WorkingSet& working_set, int n, int m) {
  if (std::ssize(working_set.bounds) != n) {
    return qp_failure(
        WarmStartDimensionMismatch,
        fmt::format("bounds.len() = {} but problem n = {}", working_set.bounds.size(), n));
  }
  if (std::ssize(working_set.constraints) != m) {
    return qp_failure(WarmStartDimensionMismatch,
                      fmt::format("constraints.len() = {} but problem m = {}",
                                  working_set.constraints.size(), m));
  }
  return {};
}

double qp_objective(const QpProblem& problem, std::span<const double> x) {
  return 0.5 * blas1::dot(x, sym_mat_vec(*problem.h, x)) + blas1::dot(problem.g, x);
}

std::vector<double> sym_mat_vec(const SymTMatrix& h, std::span<const double> x) {
  return sym_mat_vec(h.irows(), h.jcols(), h.values(), x);
}

std::vector<double> sym_mat_vec(std::span<const int> rows, std::span<const int> cols,
                                std::span<const double> values, std::span<const double> x) {
  std::vector<double> y(x.size());
  for (std::size_t t = 0; t < values.size(); ++t) {
    y[rows[t] - 1] += values[t] * x[cols[t] - 1];
    // An off-diagonal entry stands for its mirror image too, while a diagonal one must count once.
    // Triplets (1,1,2) and (2,1,3) with x = (1, 1) give y = (5, 3). Repeated triplets add up.
    if (rows[t] != cols[t]) y[cols[t] - 1] += values[t] * x[rows[t] - 1];
  }
  return y;
}

std::vector<double> gen_mat_vec(const GenTMatrix& a, std::span<const double> x) {
  // The result has one entry per row, and a row without triplets stays 0.
  std::vector<double> y(a.n_rows());
  const std::span<const int> rows = a.irows(), cols = a.jcols();
  const std::span<const double> values = a.values();
  for (std::size_t t = 0; t < values.size(); ++t) y[rows[t] - 1] += values[t] * x[cols[t] - 1];
  return y;
}

}  // namespace velkin
