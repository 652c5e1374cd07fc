/*
 * Checks the text that debug_text gives for vectors and matrices, including cached results and
 * parts not yet set.
 */
#include "linalg/debug_text.hpp"

#include <gmock/gmock.h>

#include "linalg/multi_vector_matrix.hpp"

namespace velkin {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::StartsWith;

TEST(DebugText, ShowsTheEntriesAndOnlyTheAnswersThatStillHold) {
  auto v = DenseVector::from_values(std::vector{3.0, -4.0});
  // Asking for the sum stores it; scaling then makes it stale, so it prints as None, while the
  // maximum asked for afterwards is kept.
  ASSERT_EQ(v.asum(), 7);
  v.scal(2);
  ASSERT_EQ(v.amax(), 8);
  EXPECT_THAT(debug_text(v), AllOf(StartsWith("DenseVector { space: DenseVectorSpace { dim: 2,"),
                                   HasSubstr("asum: None, amax: 8.0,"),
                                   HasSubstr("values: [6.0, -8.0], initialized: true,")));
}

TEST(DebugText, CopesWithWhatIsUnsetOrUninitialised) {
  MultiVectorMatrix matrix({2, DenseVectorSpace::create(3)});
  EXPECT_THAT(debug_text(matrix), HasSubstr("cols: [None, None]"));
  // The new columns exist but hold no values yet.
  matrix.fill_with_new_vectors();
  EXPECT_THAT(debug_text(matrix), HasSubstr("values: [], initialized: false,"));
}

}  // namespace
}  // namespace velkin
