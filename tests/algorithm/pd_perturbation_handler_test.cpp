/*
 * Checks how the regularisations δx and δc grow after failed factorisations and carry over to
 * later matrices. A string of events drives a fresh handler, whose final values are compared with
 * the expected ones and with what it wrote into the run's data.
 */
#include "algorithm/kkt/pd_perturbation_handler.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <string_view>

#include "algorithm/runel_data.hpp"

namespace velkin {
namespace {

TEST(PDPerturbationHandler, FollowsTheHistoryOfTheFactorisations) {
  struct Case {
    const char* name;
    std::string_view events;  // n: a new matrix, s: singular, w: wrong inertia.
    double delta_x;
    bool has_delta_c;
    const char* marks;
  };
  // A first δx goes 1e-4, 1e-2, 1. A later one starts at a third of the last and grows by 8, so
  // `nwnww` ends at 8·1e-4/3. Where both are learnt, two matrices contribute 8/3 each and the last
  // just 1/3, hence 64/27.
  const Case cases[] = {
      {"a sound problem is left alone", "nn", 0, false, "Nhj "},
      {"the first δx grows fast", "nwww", 1, false, "Nhj "},
      {"each matrix is tried without δx", "nwn", 0, false, "Nhj "},
      {"a later δx starts lower and grows slowly", "nwnww", 8e-4 / 3, false, "Nhj "},
      {"δc alone is tried first", "ns", 0, true, ""},
      {"then δx alone", "nss", 1e-4, false, ""},
      {"then both", "nsss", 1e-2, true, ""},
      {"a sound problem can turn singular", "nnss", 1e-4, true, "Nhj L"},
      {"a degenerate Jacobian is learnt", "nsnsnsn", 0, true, "Nh LLDj Ll"},
      {"a degenerate Hessian is learnt", "nssnsnsn", 1e-4 / 27, false, "Nj Dh "},
      {"both are learnt", "nsssnsssnsssn", 1e-2 * 64 / 27, true, "LLDhj Ll"},
      {"where δx fails, δc joins in", "nwwwwwwwwwwwwww", 1e-4, true, "Nhj dx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunelData data;
    PDPerturbationHandler handler;
    for (const char event : c.events) {
      ASSERT_TRUE(event == 'n'   ? handler.begin_new_system(data)
                  : event == 's' ? handler.perturb_for_singularity(data)
                                 : handler.perturb_for_wrong_inertia(data));
    }
    EXPECT_DOUBLE_EQ(handler.current().primal, c.delta_x);
    EXPECT_DOUBLE_EQ(data.regularization, c.delta_x);
    EXPECT_DOUBLE_EQ(handler.current().dual, c.has_delta_c ? 1e-8 * std::pow(data.mu, 0.25) : 0);
    EXPECT_EQ(data.info_string, c.marks);
  }
}

TEST(PDPerturbationHandler, EndsEvenWhenMuLeavesNoConstraintRegularisation) {
  for (const bool singular : {false, true}) {
    RunelData data;
    data.mu = 0;
    PDPerturbationHandler handler;
    // Two matrices without a failure between them make the problem count as sound before the
    // failures begin.
    ASSERT_TRUE(handler.begin_new_system(data) && handler.begin_new_system(data));
    int attempts = 0;
    while (singular ? handler.perturb_for_singularity(data)
                    : handler.perturb_for_wrong_inertia(data)) {
      // With mu = 0 the formula for δc gives 0, so adding it changes nothing; the limit turns an
      // endless cycle into a failed test.
      ASSERT_LT(++attempts, 100);
    }
  }
}

}  // namespace
}  // namespace velkin
