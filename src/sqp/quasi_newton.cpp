#include "sqp/quasi_newton.hpp"

#include <unistd.h>

#include <cstdint>
#include <limits>

#include "common/error.hpp"
#include "linalg/blas1.hpp"

namespace velkin {
namespace {

/// A pair with less than this fraction of the matrix's own curvature sᵀBs is damped up to it.
constexpr double kDampingThreshold = 0.2;
/// An update does not divide by less than this.
constexpr double kLeastCurvature = 1e-14;
/// A smaller sᵀs, sᵀy or yᵀy counts as zero.
constexpr double kLeastProduct = 1e-30;
/// What an entry of the triangle takes at least, with its copies on the way into the factor.
constexpr std::int64_t kBytesPerEntry = 100;

std::int64_t triangle_size(std::int64_t n) { return n * (n + 1) / 2; }

SymTMatrixSpacePtr dense_lower_pattern(int n) {
  require(QuasiNewtonHessian::fits(n), "a dense Hessian of order {} is too large", n);
  std::vector<int> rows;
  std::vector<int> cols;
  rows.reserve(triangle_size(n));
  cols.reserve(triangle_size(n));
  for (int i = 1; i <= n; ++i) {
    rows.insert(rows.end(), i, i);
    for (int k = 1; k <= i; ++k) cols.push_back(k);
  }
  return SymTMatrixSpace::create(n, std::move(rows), std::move(cols));
}

std::vector<double> packed_identity(int n, double scale) {
  std::vector<double> b(triangle_size(n));
  for (int i = 1; i <= n; ++i) b[triangle_size(i) - 1] = scale;
  return b;
}

std::vector<double> packed_product(std::span<const double> b, std::span<const double> s) {
  std::vector<double> product(s.size());
  for (int i = 0; i < std::ssize(s); ++i) {
    const std::span<const double> row = b.subspan(triangle_size(i), i + 1);
    product[i] = blas1::dot(row, s.first(i + 1));
    blas1::axpy(s[i], row.first(i), std::span(product).first(i));
  }
  return product;
}

/// B ← B − (Bs)(Bs)ᵀ/sᵀBs + r·rᵀ/sᵀr, where r = θ·y + (1 − θ)·Bs.
void damped_bfgs_step(std::span<double> b, const SecantPair& pair) {
  const std::size_t n = pair.s.size();
  const std::vector<double> bs = packed_product(b, pair.s);
  const double sbs = blas1::dot(pair.s, bs);
  const double sy = blas1::dot(pair.s, pair.y);
  const bool damp = sy < kDampingThreshold * sbs && sbs - sy > kLeastCurvature;
  const double theta = damp ? (1.0 - kDampingThreshold) * sbs / (sbs - sy) : 1.0;

  std::vector<double> r(n);
  for (std::size_t i = 0; i < n; ++i) r[i] = theta * pair.y[i] + (1.0 - theta) * bs[i];
  const double sr = blas1::dot(pair.s, r);
  if (!(sbs > kLeastCurvature && sr > kLeastCurvature)) return;

  for (std::size_t i = 0, place = 0; i < n; ++i) {
    const double gained = r[i] / sr;
    const double lost = bs[i] / sbs;
    for (std::size_t k = 0; k <= i; ++k) b[place++] += gained * r[k] - lost * bs[k];
  }
}

void require_order(const SecantPair& pair, int n) {
  require(std::ssize(pair.s) == n && std::ssize(pair.y) == n,
          "a secant pair of lengths {} and {} for a Hessian of order {}", pair.s.size(),
          pair.y.size(), n);
}

}  // namespace

bool QuasiNewtonHessian::fits(int n) {
  // The KKT matrix, whose entries an int counts, also needs room for the Jacobian.
  constexpr std::int64_t kMaxEntries = std::numeric_limits<int>::max() / 2;
  const std::int64_t memory = sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE);
  const std::int64_t entries = triangle_size(n);
  return entries <= kMaxEntries && (memory <= 0 || entries * kBytesPerEntry <= memory);
}

QuasiNewtonHessian::QuasiNewtonHessian(int n) : pattern_(dense_lower_pattern(n)) {}

std::shared_ptr<const SymTMatrix> QuasiNewtonHessian::hessian_triplets() const {
  return std::make_shared<SymTMatrix>(pattern_, packed_values());
}

BFGS::BFGS(int n) : QuasiNewtonHessian(n), b_(packed_identity(n, 1.0)) {}

void BFGS::update(SecantPair pair) {
  require_order(pair, n());
  damped_bfgs_step(b_, pair);
}

void LBFGS::update(SecantPair pair) {
  require_order(pair, n());
  if (!(blas1::dot(pair.s, pair.s) > kLeastProduct)) return;
  if (std::ssize(pairs_) >= max_history_) pairs_.pop_front();
  pairs_.push_back(std::move(pair));
}

std::vector<double> LBFGS::packed_values() const {
  double scale = 1.0;
  if (!pairs_.empty()) {
    const auto& [s, y] = pairs_.back();
    const double yy = blas1::dot(y, y);
    const double sy = blas1::dot(s, y);
    if (yy > kLeastProduct && sy > kLeastProduct) scale = yy / sy;
  }
  std::vector<double> b = packed_identity(n(), scale);
  for (const SecantPair& pair : pairs_) damped_bfgs_step(b, pair);
  return b;
}

}  // namespace velkin
