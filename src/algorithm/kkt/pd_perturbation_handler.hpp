#pragma once

#include <string_view>

namespace velkin {

struct RunelData;

/// What is added to the diagonal of the augmented system.
struct Perturbation {
  double primal = 0.0;  ///< δx = δs, added to the blocks of x and s.
  double dual = 0.0;    ///< δc = δd, subtracted from the blocks of the constraints.

  friend bool operator==(const Perturbation&, const Perturbation&) = default;
};

/// Chooses the regularisation that gives the KKT matrix as many negative eigenvalues as there are
/// constraints, and no zero ones.
///
/// Each matrix is first tried with as little as seems possible. Over the first iterations the
/// handler learns whether the Hessian or the Jacobian is structurally degenerate, and from then on
/// starts with what they need anyway.
///
/// Each operation chooses the next `current()` and returns false when the matrix is to be given up.
/// It reads `data.mu`, and notes its decisions in `data.regularization` and `data.info_string`.
class PDPerturbationHandler {
 public:
  /// Called once for each new matrix, before it is factored.
  [[nodiscard]] bool begin_new_system(RunelData& data);
  /// After a singular matrix, or one with too few negative eigenvalues.
  [[nodiscard]] bool perturb_for_singularity(RunelData& data);
  /// After a matrix with too many negative eigenvalues.
  [[nodiscard]] bool perturb_for_wrong_inertia(RunelData& data);

  [[nodiscard]] const Perturbation& current() const { return current_; }

 private:
  enum class Degeneracy { NotDegenerate, Degenerate, Undetermined };
  /// Which of δc and δx are positive in the factorisation that is being tried.
  enum class DegeneracyTest {
    NoTest,
    TestZeroCZeroX,
    TestPositiveCZeroX,
    TestZeroCPositiveX,
    TestPositiveCPositiveX,
  };

  [[nodiscard]] bool has_undetermined_block() const;
  bool next_delta_x(RunelData& data);
  bool start_next_test(RunelData& data);
  void settle_degeneracy_test(RunelData& data);
  static void clear_of_suspicion(Degeneracy& block, std::string_view mark, RunelData& data);
  bool count_inconclusive_test();

  Perturbation current_;
  double last_delta_x_ = 0.0;  ///< The last positive δx of an earlier matrix.
  DegeneracyTest test_state_ = DegeneracyTest::NoTest;
  int degen_test_count_ = 0;
  Degeneracy hessian_ = Degeneracy::Undetermined;
  Degeneracy jacobian_ = Degeneracy::Undetermined;
};

}  // namespace velkin
