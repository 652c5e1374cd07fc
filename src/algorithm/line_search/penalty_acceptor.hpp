#pragma once

#include <optional>

#include "algorithm/line_search/line_search_acceptor.hpp"
#include "linalg/vector.hpp"

namespace velkin {

/// An Armijo test on the merit function φ + ν·θ, whose ν grows until the direction promises a
/// decrease. It measures against the point of the last `init_this_line_search`, and accepts
/// everything before the first.
class PenaltyAcceptor final : public LineSearchAcceptor {
 public:
  void reset() override;
  void init_this_line_search(const RunelData& data, RunelCalculatedQuantities& cq,
                             const IteratesVector& delta) override;
  double calculate_alpha_min(double /*dphi*/, double /*theta*/) override { return 0.0; }
  bool accepts_trial_point(double alpha, const LineSearchReference& start, double theta_trial,
                           double phi_trial) override;
  StepKind update_for_next_iteration(double /*alpha*/, const LineSearchReference& /*start*/,
                                     double /*phi_trial*/) override {
    return StepKind::ViolationDecrease;
  }
  [[nodiscard]] AcceptabilityGuard make_restoration_guard(double /*theta*/,
                                                          double /*phi*/) const override {
    return {};
  }
  void augment_filter(double /*theta*/, double /*phi*/) override {}
  void set_theta_max_fact(double /*factor*/) override {}

 private:
  /// The quadratic model of φ and the linear model of the constraints along the direction.
  struct Model {
    LineSearchReference start;
    double curvature;
    VectorPtr c;
    VectorPtr c_slope;
    VectorPtr d_minus_s;
    VectorPtr d_minus_s_slope;
  };

  static constexpr double kInitialPenalty = 1e-6;

  [[nodiscard]] double predicted_reduction(const Model& model, double alpha) const;

  double nu_ = kInitialPenalty;
  std::optional<Model> model_;
};

}  // namespace velkin
