/*
 * Builds one JSON row about the current iterate and hands it to the diagnostics sink. write_row
 * first asks whether a row is due, then format_row joins the residuals c and d − s into one list,
 * from which come the mask, both norms and the optional full vector. That shared order, c first,
 * is what lets a reader match mask bits to residuals.
 */
#include "algorithm/output/iterate_row.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/runel_data.hpp"
#include "common/diagnostics.hpp"
#include "common/json.hpp"
#include "linalg/flat.hpp"
#include "observability/log.hpp"

namespace velkin::iterate_dump {
namespace {

/// A residual this small is active however small mu is.
constexpr double kSmallestActiveBound = 1e-12;

// Packs three bytes at a time into 24 bits and reads them out as four digits of 6 bits. A last
// group of `count` bytes gives count + 1 digits and is filled up with '=': the single byte 0x41
// becomes "QQ==".
std::string base64(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t start = 0; start < bytes.size(); start += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - start);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < count; ++i) {
      group |= std::uint32_t{bytes[start + i]} << (16 - 8 * i);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      text += i <= count ? kDigits[(group >> (18 - 6 * i)) % kDigits.size()] : '=';
    }
  }
  return text;
}

std::string active_mask(std::span<const double> residuals, double mu) {
  // fmax ignores a NaN, so the bound is 1e-12 if mu is NaN as well as if it is smaller than that.
  const double bound = std::fmax(mu, kSmallestActiveBound);
  // Rounded up to whole bytes: 10 residuals take 2, and residual 9 is bit 1 of the second. Unused
  // bits stay 0, as does the bit of a NaN residual, for which the comparison is false.
  std::vector<std::uint8_t> mask((residuals.size() + 7) / 8);
  for (std::size_t k = 0; k < residuals.size(); ++k) {
    if (std::abs(residuals[k]) <= bound) mask[k / 8] |= static_cast<std::uint8_t>(1U << (k % 8));
  }
  return base64(mask);
}

/// Unlike `json_number`, never with an exponent.
std::string number(double x) { return std::isfinite(x) ? format_plain(x) : "null"; }

std::string step_tag(StepKind kind) {
  return kind == StepKind::Unmarked ? "" : std::string(1, letter_of(kind));
}

std::string format_row(const Diagnostics& sink, const RunelData& data,
                       RunelCalculatedQuantities& cq) {
  std::vector<double> residuals = read_flat(*cq.curr_c());
  const std::vector<double> inequalities = read_flat(*cq.curr_d_minus_s());
  residuals.insert(residuals.end(), inequalities.begin(), inequalities.end());
  double largest = 0.0;
  double squares = 0.0;
  for (const double residual : residuals) {
    // fmax passes over a NaN residual, whereas the sum of squares keeps it. In that case
    // slack_norm_2 is written as null while slack_norm_inf still describes the other residuals.
    largest = std::fmax(largest, std::abs(residual));
    squares += residual * residual;
  }

  const Vector& x = *cq.curr().x;
  JsonObject row;
  row.add("iter", std::to_string(sink.current_iteration()))
      .add("alpha_pr", number(data.alpha_primal))
      .add("alpha_du", number(data.alpha_dual))
      .add("tag", json_string(step_tag(data.step_kind)))
      .add("restoration", sink.in_restoration() ? "true" : "false")
      .add("active_mask", json_string(active_mask(residuals, data.mu)))
      .add("x_norm", number(x.amax()))
      .add("slack_norm_inf", number(largest))
      .add("slack_norm_2", number(std::sqrt(squares)));
  // The full vectors grow with the problem, so they are added only on request.
  if (sink.iterate_full_vectors()) {
    row.add("x", json_array(read_flat(x), number)).add("slack", json_array(residuals, number));
  }
  return row.text();
}

}  // namespace

void write_row(Diagnostics& sink, const RunelData& data, RunelCalculatedQuantities& cq) {
  if (!sink.is_due(DumpKind::Iterates) || !data.curr) return;
  if (const std::error_code error = sink.append_iterate_row(format_row(sink, data, cq))) {
    VELKIN_WARN(logging::kDiagnostics,
                "iterate_dump: failed to append iterate row to iterates.jsonl: {} — continuing",
                error.message());
  }
}

}  // namespace velkin::iterate_dump
