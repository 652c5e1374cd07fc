#include "sensitivity/sens_application.hpp"

#include <algorithm>
#include <unordered_map>

#include "common/error.hpp"
#include "nlp/runel_nlp.hpp"
#include "sensitivity/schur_data.hpp"

namespace velkin {
namespace {

/// The ℓ1 route appends its slacks to the user's variables.
int count_user_variables(const RunelNlp& nlp, int n_user) {
  int count = nlp.n_x();
  while (count > 0 && nlp.full_x_index(count - 1) >= n_user) --count;
  return count;
}

}  // namespace

SensApplication::SensApplication(std::shared_ptr<SolveContext> context, int n_user)
    : backsolver_(std::move(context)),
      n_user_x_(count_user_variables(backsolver_.context().nlp(), n_user)) {}

std::optional<std::vector<double>> SensApplication::parametric_step(
    std::span<const int> pins, std::span<const double> deltas) {
  require(deltas.size() == pins.size(), "SensApplication::parametric_step: one delta for each pin");
  const auto schur = IndexSchurData::from_pins(backsolver_, pins);
  if (!schur) return std::nullopt;

  std::vector<double> step(backsolver_.kkt_dim());
  for (std::size_t i = 0; i < deltas.size(); ++i) {
    step[schur->rows[i].index] += deltas[i] * schur->rows[i].value;
  }
  if (!backsolver_.solve(step, step)) return std::nullopt;
  return step;
}

std::vector<double> SensApplication::user_step(std::span<const double> step) const {
  return {step.begin(), step.begin() + n_user_x_};
}

std::optional<std::vector<double>> SensApplication::compute_reduced_hessian(
    std::span<const int> pins, double obj_scal) {
  const auto schur = IndexSchurData::from_pins(backsolver_, pins);
  if (!schur) return std::nullopt;
  const std::vector<SchurRow>& rows = schur->rows;
  const std::size_t k = rows.size();
  const double factor = obj_scal / backsolver_.context().nlp().objective_scaling();

  std::vector<double> hessian(k * k);
  std::vector<double> solution(backsolver_.kkt_dim());
  std::unordered_map<std::size_t, std::size_t> column_of_row;
  for (std::size_t j = 0; j < k; ++j) {
    double* column = &hessian[j * k];
    if (const auto [seen, is_new] = column_of_row.emplace(rows[j].index, j); !is_new) {
      std::copy_n(&hessian[seen->second * k], k, column);
      continue;
    }
    std::ranges::fill(solution, 0.0);
    solution[rows[j].index] = rows[j].value;
    if (!backsolver_.solve(solution, solution)) return std::nullopt;
    for (std::size_t i = 0; i < k; ++i)
      column[i] = factor * rows[i].value * solution[rows[i].index];
  }
  return hessian;
}

}  // namespace velkin
