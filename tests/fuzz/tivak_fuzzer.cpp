// A libFuzzer target for the C interface. An input is a script of calls on one handle: none may
// crash, and a well-conditioned matrix must get LAPACK's inertia and a small residual.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

#include "common/error.hpp"
#include "common/numeric.hpp"
#include "tivak.h"

// NOLINTNEXTLINE(readability-identifier-naming): LAPACK's name.
extern "C" void dsyev_(const char* job, const char* triangle, const int* n, double* a,
                       const int* lda, double* eigenvalues, double* work, const int* work_size,
                       int* info);

namespace {

using velkin::require;

// Also bounds the dense copy used for the eigenvalue check, at 160 × 160 entries.
constexpr int kMaxOrder = 160;
constexpr int kMaxCalls = 8;
/// Well conditioned: every eigenvalue's magnitude lies within this factor of 1.
constexpr double kEigenvalueSpread = 1e3;
// An absolute bound; the right-hand sides are cosines, so their entries are at most 1 in
// magnitude.
constexpr double kResidualTolerance = 1e-6;

/// A lower triangle, as values by (column, row).
struct Matrix {
  int n = 0;
  // The map sorts by column, then row, which is the order of a compressed-column structure. The
  // row indices and the values can therefore be written in two separate walks and still match.
  std::map<std::pair<int, int>, double> entries;
};

/// Mostly small integers, which cancel exactly; then tiny pivots; then any bit pattern.
double consume_value(FuzzedDataProvider& input) {
  const int code = input.ConsumeIntegral<std::uint8_t>();
  // Codes 0 to 127 give the integers −3 to 5.
  if (code < 128) return code % 9 - 3;
  // Codes 128 to 223 give about −6.8 to 6.8, and never zero, since the code is an integer.
  if (code < 224) return (code - 175.5) / 7.0;
  // The exponent runs from −12 at code 224 to 3 at code 254; even codes are positive, odd ones
  // negative.
  if (code < 255) return (code % 2 == 0 ? 1 : -1) * std::pow(10.0, (code - 224) / 2 - 12);
  // Code 255 takes eight more bytes as a raw double, so NaN and infinities can occur.
  const auto bits = input.ConsumeIntegral<std::uint64_t>();
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

/// Entries come in strided runs, so that a few bytes make a band, an arrow or a coupling block.
Matrix consume_matrix(FuzzedDataProvider& input) {
  Matrix matrix{.n = input.ConsumeIntegralInRange(0, kMaxOrder), .entries = {}};
  // Valid only for n > 0, as the range would otherwise be 0 to −1; the loop condition below sees
  // to that.
  const auto index = [&] { return input.ConsumeIntegralInRange(0, matrix.n - 1); };
  for (int runs = input.ConsumeIntegralInRange(0, 63); matrix.n > 0 && runs > 0; --runs) {
    // Braces fix the order of evaluation from left to right, so the same bytes always give the
    // same run.
    const std::array run = {index(), index(), index(), index(), index()};
    const std::array values = {consume_value(input), consume_value(input), consume_value(input)};
    const auto [length, row, column, row_stride, column_stride] = run;
    // The length counts down from n, so 0 means a full run. At n = 5 with length 0, row 1, column
    // 0 and strides 0, the run fills the subdiagonal (1,0), (2,1), (3,2), (4,3), then wraps round
    // to the pair 0 and 4.
    for (int k = 0; k < matrix.n - length; ++k) {
      // A stride of n − 1 makes a step of n, which is 0 modulo n: the index stays put, and the run
      // follows a single row or column.
      const int i = (row + k * (row_stride + 1)) % matrix.n;
      const int j = (column + k * (column_stride + 1)) % matrix.n;
      // The smaller index becomes the column, which keeps the entry in the lower triangle. A place
      // that is hit again is overwritten, so positions stay distinct.
      matrix.entries[std::minmax(i, j)] = values[k % values.size()];
    }
  }
  return matrix;
}

bool is_finite(const Matrix& matrix) {
  return std::all_of(matrix.entries.begin(), matrix.entries.end(),
                     [](const auto& entry) { return std::isfinite(entry.second); });
}

/// The number of negative eigenvalues, if the matrix is well conditioned.
std::optional<int> certain_negative_count(const Matrix& matrix) {
  const int n = matrix.n;
  // The empty matrix certainly has no negative eigenvalue, and LAPACK would refuse a leading
  // dimension of 0.
  if (n == 0) return 0;
  std::vector<double> dense(n * n), eigenvalues(n), work(3 * n);
  // Column-major storage, filled in the lower triangle only, to match the "L" passed below.
  for (const auto& [place, value] : matrix.entries) dense[place.first * n + place.second] = value;
  // dsyev needs at least 3n − 1 entries of workspace.
  const int work_size = 3 * n;
  int info = 0;
  dsyev_("N", "L", &n, dense.data(), &n, eigenvalues.data(), work.data(), &work_size, &info);
  const auto moderate = [](double value) {
    return std::abs(value) >= 1 / kEigenvalueSpread && std::abs(value) <= kEigenvalueSpread;
  };
  // An empty optional means "not certain", which differs from a count of 0: the sign of an
  // eigenvalue near zero may be mere rounding.
  if (info != 0 || !std::all_of(eigenvalues.begin(), eigenvalues.end(), moderate)) return {};
  return std::count_if(eigenvalues.begin(), eigenvalues.end(), [](double v) { return v < 0; });
}

/// max |b − A·x|.
double residual(const Matrix& matrix, const double* x, const double* b) {
  std::vector<double> r(b, b + matrix.n);
  for (const auto& [place, value] : matrix.entries) {
    r[place.second] -= value * x[place.first];
    // An entry off the diagonal stands for its mirror image too; a diagonal one must be applied
    // only once.
    if (place.first != place.second) r[place.first] -= value * x[place.second];
  }
  double largest = 0.0;
  // A NaN that survives this maximum fails the caller's test, because it is not <= the tolerance.
  for (const double entry : r) largest = velkin::max_or_nan(largest, std::abs(entry));
  return largest;
}

/// A handle, together with what it should be holding.
class Session {
 public:
  explicit Session(FuzzedDataProvider& input) : input_(input) {}

  // Each call is picked by the input, and the state left by earlier calls stays, so the calls can
  // meet in any order, such as a solve before any structure is set.
  void make_a_call() {
    constexpr std::array kCalls = {&Session::load_and_factor, &Session::change_values_and_factor,
                                   &Session::solve, &Session::offer_arbitrary_structure};
    (this->*input_.PickValueInArray(kCalls))();
  }

 private:
  void load_and_factor() {
    matrix_ = consume_matrix(input_);
    std::vector<int> col_ptr(matrix_->n + 1), row_idx;
    for (const auto& [place, value] : matrix_->entries) {
      row_idx.push_back(place.second);
      // Entries are counted one place late so that the running sum turns counts into column
      // starts. For n = 3 with entries (0,0), (0,2) and (2,2), the counts 0, 2, 0, 1 become 0, 2,
      // 2, 3.
      ++col_ptr[place.first + 1];
    }
    std::partial_sum(col_ptr.begin(), col_ptr.end(), col_ptr.begin());
    require(set_structure(col_ptr, row_idx) == TIVAK_SUCCESS, "a valid structure was refused");
    factor();
  }

  void change_values_and_factor() {
    // With no structure accepted yet, factoring has to report an error.
    if (!matrix_) return require(tivak_factor(handle(), 0, 0) == TIVAK_ERROR, "factored nothing");
    const int period = input_.ConsumeIntegralInRange(1, 8);
    const double multiple = consume_value(input_);
    const double shift = consume_value(input_);
    for (int k = 0; auto& [place, value] : matrix_->entries) {
      // A period of 3 scales entries 0, 3, 6 and so on. The pattern is unchanged, so the structure
      // is not set again before factoring.
      if (k++ % period == 0) value *= multiple;
      // Only stored diagonal entries are shifted; a missing one stays missing.
      if (place.first == place.second) value += shift;
    }
    factor();
  }

  /// Nearly always invalid, which must leave the handle as it was.
  void offer_arbitrary_structure() {
    std::vector<int> col_ptr(input_.ConsumeIntegralInRange(1, 5));
    std::vector<int> row_idx(input_.ConsumeIntegralInRange(0, 6));
    for (auto* indices : {&col_ptr, &row_idx}) {
      for (int& index : *indices) {
        index = input_.ConsumeBool() ? input_.ConsumeIntegral<int>()
                                     : input_.ConsumeIntegralInRange(0, 6);
      }
    }
    // On refusal the model is left alone too, so later calls still check the handle against its
    // previous matrix.
    if (set_structure(col_ptr, row_idx) != TIVAK_SUCCESS) return;
    matrix_ = {.n = static_cast<int>(col_ptr.size()) - 1, .entries = {}};
    for (int j = 0; j < matrix_->n; ++j) {
      for (int k = col_ptr[j]; k < col_ptr[j + 1]; ++k) {
        // The checked at() throws if a column pointer leads outside the row indices, which ends
        // the run as a failure.
        require(row_idx.at(k) >= j && row_idx[k] < matrix_->n, "a row out of range was accepted");
        matrix_->entries[{j, row_idx[k]}] = 0.0;
      }
    }
    // The map merges repeated positions, and entries outside every column are never visited;
    // either leaves fewer entries than row indices.
    require(matrix_->entries.size() == row_idx.size(), "a repeated or stray entry was accepted");
  }

  int set_structure(const std::vector<int>& col_ptr, std::vector<int> row_idx) {
    row_idx.reserve(1);  // A null pointer would be refused.
    const int code =
        tivak_set_structure(handle(), static_cast<int>(col_ptr.size()) - 1,
                            static_cast<int>(row_idx.size()), col_ptr.data(), row_idx.data());
    // A new structure makes the old factors stale, so a solve must be refused until the next
    // factorization.
    if (code == TIVAK_SUCCESS) factored_ = well_conditioned_ = false;
    return code;
  }

  void factor() {
    std::transform(matrix_->entries.begin(), matrix_->entries.end(), tivak_values_ptr(handle()),
                   [](const auto& entry) { return entry.second; });
    const bool finite = is_finite(*matrix_);
    const std::optional<int> negative = finite ? certain_negative_count(*matrix_) : std::nullopt;
    // The expected count is passed on only if it is certain; otherwise both arguments are 0.
    const int code = tivak_factor(handle(), negative.has_value(), negative.value_or(0));
    require(finite || code == TIVAK_ERROR, "a non-finite matrix gave code {}", code);
    require(!negative || code == TIVAK_SUCCESS, "code {} with {} negative eigenvalues, not {}",
            code, tivak_num_neg(handle()), negative.value_or(0));
    require(tivak_min_pivot(handle()) <= tivak_max_pivot(handle()), "the pivots are out of order");
    // Any code but TIVAK_ERROR counts as factored, so a matrix reported as singular may still be
    // solved with.
    factored_ = code != TIVAK_ERROR;
    well_conditioned_ = negative.has_value();
    solve();
  }

  void solve() {
    const int n = matrix_ ? matrix_->n : 0;
    const int sides = input_.ConsumeIntegralInRange(1, 19);
    // The extra last entry is a sentinel behind the right-hand sides. It also keeps the array
    // nonempty at order 0.
    std::vector<double> b(n * sides + 1);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::cos(static_cast<double>(i * i));
    std::vector<double> x = b;
    const int code = tivak_solve(handle(), sides, x.data());
    // A singular matrix may have no solution to give.
    const bool may_fail = factored_ && !well_conditioned_;
    // Not factored: only an error is right. Factored and well conditioned: only success. Factored
    // but not known to be well conditioned: either will do.
    require(code == (factored_ ? TIVAK_SUCCESS : TIVAK_ERROR) || (may_fail && code == TIVAK_ERROR),
            "the solve gave code {}", code);
    require(code == TIVAK_SUCCESS || x == b, "a failed solve changed its sides");
    require(x.back() == b.back(), "the solve wrote past its sides");
    for (int side = 0; well_conditioned_ && side < sides; ++side) {
      // The sides lie one after another, n entries each.
      const double error = residual(*matrix_, &x[side * n], &b[side * n]);
      require(error <= kResidualTolerance, "a residual of {} at order {}", error, n);
    }
  }

  void* handle() { return handle_.get(); }

  // Shared with the caller, whose loop watches the remaining bytes; the provider must outlive the
  // session.
  FuzzedDataProvider& input_;
  std::unique_ptr<void, decltype(&tivak_free)> handle_{tivak_new(), tivak_free};
  // Empty until the handle first accepts a structure.
  std::optional<Matrix> matrix_;
  bool factored_ = false;
  // Implies factored_, since factor() requires success whenever the inertia is known.
  bool well_conditioned_ = false;
};

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer's name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Set before the session creates its handle, and overwritten for each input so that no setting
  // leaks from one input into the next.
  setenv("TIVAK_SCALING", input.PickValueInArray({"", "mc64", "infnorm", "identity"}), 1);
  setenv("TIVAK_PIVTOL", input.PickValueInArray({"", "0.01", "0.5"}), 1);
  Session session(input);
  for (int call = 0; call < kMaxCalls && input.remaining_bytes() > 0; ++call) session.make_a_call();
  return 0;
}
