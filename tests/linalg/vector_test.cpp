/*
 * Compares vector operations with plain loops over flat copies of the entries, for dense and
 * compound vectors. Operands come from a shared generator of forms, and the reductions are checked
 * both before and after a change, so that an answer remembered from the old entries would show.
 * Further tests cover extreme and empty input, refused calls, moves, and memory that is released
 * on another thread.
 */
#include <functional>
#include <limits>
#include <numeric>
#include <thread>

#include "common/numeric.hpp"
#include "forms.hpp"
#include "linalg/debug_text.hpp"
#include "linalg/fused.hpp"

namespace velkin::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr int kDim = 7;

/// Calls `check(v, x, y)` for both kinds and every mix of explicit and homogeneous operands.
template <class Check>
void for_all_forms(double low, Check check) {
  std::mt19937 rng(1);
  // The low three bits belong to v, x and y, and 8 selects compound vectors: forms 10 is 8 + 2, a
  // compound trio in which just the bit of x is set.
  for (int forms = 0; forms < 16; ++forms) {
    SCOPED_TRACE(forms);
    const auto draw = [&](int bit) {
      return vector_of(values_in_form(rng, kDim, forms, bit, low), forms >= 8);
    };
    check(*draw(0), *draw(1), *draw(2));
  }
}

/// What every remembered answer must be for the entries that the vectors hold now.
void expect_plain_reductions(const Vector& v, const Vector& x) {
  const Values a = read_flat(v);
  const Values b = read_flat(x);
  double squares = 0, sizes = 0, largest = 0, dot = 0, step = 1;
  for (int i = 0; i < kDim; ++i) {
    squares += a[i] * a[i];
    sizes += std::abs(a[i]);
    largest = std::max(largest, std::abs(a[i]));
    dot += a[i] * b[i];
    // The longest step up to 1 that keeps a tenth of a: for a = 2 and b = -3 it is 0.9 * 2 / 3 =
    // 0.6, which leaves 2 - 1.8 = 0.2.
    if (b[i] < 0) step = std::min(step, -0.9 * a[i] / b[i]);
  }
  const Values expected = {std::sqrt(squares),
                           sizes,
                           largest,
                           std::ranges::max(a),
                           std::ranges::min(a),
                           std::reduce(a.begin(), a.end()),
                           dot,
                           dot,
                           squares,
                           step};
  // The dot product is asked from both sides because x may remember it too, and must notice that v
  // changed although x itself did not.
  const Values actual = {v.nrm2(), v.asum(), v.amax(), v.max(),  v.min(),
                         v.sum(),  v.dot(x), x.dot(v), v.dot(v), v.frac_to_bound(x, 0.9)};
  EXPECT_THAT(actual, all_near(expected, 1e-13 * (1 + squares)));
}

// Pairs a vector call with the scalar formula that gives one entry of its result from the old
// entries of v, x and y.
struct Operation {
  const char* name;
  std::function<void(Vector&, const Vector&, const Vector&)> apply;
  double (*entry)(double v, double x, double y);
  // Lower bound for the drawn entries of all three operands; the square root raises it to 0.5 to
  // stay among real numbers.
  double low = -2.0;
};

// The text of `call` serves as the trace name and, pasted behind `v.`, as the vector operation. In
// `formula` the same letters mean single entries. A third argument sets `low`; without it the list
// ends in a harmless comma and the default holds. A comma in a formula must stand inside
// parentheses, as in std::max(v, x).
#define OPERATION(call, formula, ...)                                                             \
  Operation {                                                                                     \
#call,                                                                                        \
        [](Vector & v, [[maybe_unused]] const Vector& x,                                          \
           [[maybe_unused]] const Vector&                                                         \
               y) { v.call; },                                                                    \
                            []([[maybe_unused]] double v, [[maybe_unused]] double x,              \
                               [[maybe_unused]] double y) -> double { return formula; },          \
                                                                                      __VA_ARGS__ \
  }

TEST(Vector, ChangesMatchPlainLoopsAndOutdateEveryRememberedAnswer) {
  // Several rows pass v as its own operand or use factors 0 and 1, where a shortcut or an early
  // overwrite could depart from the general formula.
  const Operation operations[] = {
      OPERATION(copy(x), x),
      OPERATION(set(3), 3),
      OPERATION(scal(-2), -2 * v),
      OPERATION(axpy(3, x), v + 3 * x),
      OPERATION(axpy(3, v), 4 * v),
      OPERATION(add_scalar(2), v + 2),
      OPERATION(add_one_vector(2, x, 3), 2 * x + 3 * v),
      OPERATION(add_two_vectors(2, x, 3, y, 4), 2 * x + 3 * y + 4 * v),
      OPERATION(add_two_vectors(2, v, 3, y, 0), 2 * v + 3 * y),
      OPERATION(add_two_vectors(0, x, 3, y, 1), 3 * y + v),
      OPERATION(add_two_vectors(0, x, 0, y, 4), 4 * v),
      OPERATION(add_vector_quotient(2, x, y, 3), 3 * v + 2 * x / y),
      OPERATION(add_vector_quotient(2, x, v, 0), 2 * x / v),
      OPERATION(element_wise_divide(x), v / x),
      OPERATION(element_wise_multiply(x), (v * x)),
      OPERATION(element_wise_max(x), std::max(v, x)),
      OPERATION(element_wise_min(x), std::min(v, x)),
      OPERATION(element_wise_reciprocal(), 1 / v),
      OPERATION(element_wise_abs(), std::abs(v)),
      OPERATION(element_wise_sqrt(), std::sqrt(v), 0.5),
      OPERATION(element_wise_sgn(), v > 0 ? 1 : -1),
  };
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    for_all_forms(operation.low, [&](Vector& v, const Vector& x, const Vector& y) {
      // Asking for the reductions here gives the vector something to remember; without this call
      // the check after the change could not catch an outdated answer.
      expect_plain_reductions(v, x);
      // Taken before the change, since the formulas need the old entries of v.
      Values expected = read_flat(v);
      for (int i = 0; i < kDim; ++i)
        expected[i] = operation.entry(expected[i], read_flat(x)[i], read_flat(y)[i]);
      operation.apply(v, x, y);
      EXPECT_THAT(read_flat(v), all_near(expected));
      expect_plain_reductions(v, x);
    });
  }
}

TEST(Vector, SumOfLogarithmsIsTheLogarithmOfTheProduct) {
  // Entries from 0.5 upwards keep the logarithms finite and the product positive.
  for_all_forms(0.5, [](Vector& v, const Vector&, const Vector&) {
    const Values a = read_flat(v);
    EXPECT_NEAR(v.sum_logs(), std::log(std::reduce(a.begin(), a.end(), 1.0, std::multiplies())),
                1e-13);
  });
}

TEST(Vector, FusedLoopsReadWriteAndUpdateEveryForm) {
  for_all_forms(-2, [](Vector& v, const Vector& x, const Vector& y) {
    const auto expected = v.make_new_copy();
    expected->add_two_vectors(2, x, -1, y, 1);
    expect_plain_reductions(v, x);

    const auto difference = v.make_new();
    // The new vector has no entries to read yet, so it is passed as `overwrite`; v below needs
    // `update` because its old entries enter the sum. Together the loops give v + 2x - y.
    for_each_entry([](double& out, double a, double b) { out = 2 * a - b; }, overwrite(*difference),
                   x, y);
    for_each_entry([](double d, double& out) { out += d; }, *difference, update(v));
    EXPECT_THAT(read_flat(v), all_near(read_flat(*expected)));
    expect_plain_reductions(v, x);
  });
}

TEST(Vector, TermsWithCoefficientZeroAreNotRead) {
  const auto x = vector_of({1, 2});
  // Differs from the targets in kind and dimension, so even a check of its shape would fail. The
  // targets themselves also carry factor 0: multiplying their NaN or infinity by 0 would give NaN
  // instead of 1 and 2.
  const auto other_kind = blank(5, true);
  for (const auto& v : {blank(2, false), vector_of({kNaN, kInfinity})}) {
    v->add_two_vectors(1, *x, 0, *other_kind, 0);
    v->axpy(0, *vector_of({kInfinity, 1}));
    EXPECT_THAT(read_flat(*v), ElementsAre(1, 2));
  }
}

TEST(Vector, ANaNAnywhereShowsInTheLargestSize) {
  for (const bool compound : {false, true}) {
    for (int position = 0; position < 3; ++position) {
      Values values = {0, -kInfinity, 0};
      // Comparisons with NaN are false, so a plain running maximum can lose it depending on its
      // place. Each position is tried, and at 0 and 2 an infinity competes with it.
      values[position] = -kNaN;
      EXPECT_TRUE(std::isnan(vector_of(values, compound)->amax()));
      EXPECT_FALSE(vector_of(values, compound)->has_valid_numbers());
    }
  }
}

TEST(Vector, ExtremeEntries) {
  // The squares would leave the range of double, 9e400 to infinity and 9e-400 to zero, so the norm
  // cannot simply sum them.
  EXPECT_DOUBLE_EQ(vector_of({3e200, 4e200})->nrm2(), 5e200);
  EXPECT_DOUBLE_EQ(vector_of({3e-200, 4e-200})->nrm2(), 5e-200);
  // Both entries are finite, but their sizes add up to 2e308, beyond the largest double of about
  // 1.8e308, and the vector counts as invalid.
  EXPECT_FALSE(vector_of({1e308, -1e308})->has_valid_numbers());
  EXPECT_TRUE(vector_of({1e308, 1})->has_valid_numbers());

  auto v = vector_of({1, kNaN});
  // A NaN on either side gives way to the number on the other.
  v->element_wise_max(*vector_of({kNaN, 2}));
  EXPECT_THAT(read_flat(*v), ElementsAre(1, 2));

  v = vector_of({3, -0.5, 0, kNaN});
  v->element_wise_sgn();
  // Takes each operand entry with the sign held in v. A sign of 0 must yield 0 even against
  // infinity, where a product would be NaN, and the entry that began as NaN yields 0 as well.
  v->element_wise_select(*vector_of({5, 6, kInfinity, 8}));
  EXPECT_THAT(read_flat(*v), ElementsAre(5, -6, 0, 0));
}

TEST(Vector, AnEmptyVectorIsNeutralWhateverItWasSetTo) {
  DenseVector v(0);
  v.set(kNaN);
  EXPECT_THAT(
      (Values{v.nrm2(), v.asum(), v.amax(), v.sum(), v.sum_logs(), v.dot(*v.make_new_copy())}),
      testing::Each(0.0));
  // With no entries the maximum is the lowest double and the minimum the highest, so combining
  // them with the results of other blocks changes nothing.
  EXPECT_EQ(v.max(), std::numeric_limits<double>::lowest());
  EXPECT_EQ(v.min(), std::numeric_limits<double>::max());
  EXPECT_EQ(v.frac_to_bound(v, 0.9), 1.0);
  EXPECT_TRUE(v.has_valid_numbers());
}

TEST(Vector, ARefusedOperationChangesNothing) {
  const auto v = vector_of({1, 2, 3}, true);
  const Tag tag = v->tag();
  // Shares the space of v but gets entries in component 0 alone, so its shape passes and the
  // missing entries are what is refused.
  CompoundVector half_written(as_compound(*v).space());
  half_written.comp_mut(0).set(9);
  // Three entries in all, like v, but split into 1, 2 and 0: comparing total dimensions would not
  // be enough to refuse it.
  CompoundVector other_blocks(CompoundVectorSpace::create({1, 2, 0}));
  other_blocks.set(9);

  EXPECT_THAT([&] { v->copy(*vector_of({4, 5, 6})); }, fails_with("is not a CompoundVector"));
  EXPECT_THAT([&] { v->axpy(1, half_written); }, fails_with("before it is initialised"));
  EXPECT_THAT([&] { v->element_wise_multiply(other_blocks); }, fails_with("dimension"));
  EXPECT_THAT([&] { write_flat(*v, Values{4, 5}); }, fails_with("2 values"));
  EXPECT_THAT(
      [&] { for_each_entry([](double& a, double b) { a = b; }, overwrite(*v), half_written); },
      fails_with("before it is initialised"));
  EXPECT_THAT([&] { vector_of({4, 5, 6})->copy(*v); }, fails_with("is not a DenseVector"));
  EXPECT_THAT(read_flat(*v), ElementsAre(1, 2, 3));
  // A new tag would announce a change that did not happen.
  EXPECT_EQ(v->tag(), tag);
}

TEST(DenseVector, MovesBetweenItsForms) {
  DenseVector v(3);
  EXPECT_TRUE(v.values_copy().empty());
  EXPECT_THROW((void)v.values(), InternalError);
  // Write access gives an uninitialised vector its storage, filled with zeros; read access just
  // before had to throw.
  const double* storage = v.values_mut().data();
  EXPECT_THAT(v.values_copy(), ElementsAre(0, 0, 0));

  v.set(2);
  EXPECT_EQ(v.values()[2], 2);
  v.scal(2);
  EXPECT_EQ(v.values()[2], 4);
  // Reading through values() has not ended the homogeneous form.
  EXPECT_TRUE(v.homogeneous());
  EXPECT_EQ(v.asum(), 12);

  // Write access has to spell out the scalar 4 in every entry first and drop the remembered 12, so
  // that the sum becomes 4 + 1 + 4 = 9.
  v.values_mut()[1] = 1;
  EXPECT_THAT(v.values_copy(), ElementsAre(4, 1, 4));
  EXPECT_EQ(v.asum(), 9);
  EXPECT_EQ(v.values().data(), storage);
}

TEST(DenseVector, KeepsItsEntriesThroughMovesAtEveryLength) {
  std::mt19937 rng(2);
  for (const int dim : {1, 8, 9, 40}) {
    SCOPED_TRACE(dim);
    const Values values = random_values(rng, dim, -2.0, 2.0);
    std::vector<DenseVector> moved;
    for (int k = 0; k < 20; ++k) {  // Each growth of `moved` moves the vectors it holds.
      moved.push_back(DenseVector::from_values(values));
      moved.push_back(DenseVector::filled(dim, k));
      moved.back().values_mut()[0] = -k;
    }
    // Even slots hold the explicit values, odd ones a fill of k with -k in front. Slot 7 belongs
    // to k = 3 and reads -3, 3, and so on; with one entry the first is also the last, hence -3.
    for (int k = 0; k < 20; ++k) {
      EXPECT_THAT(moved[2 * k].values_copy(), testing::ElementsAreArray(values));
      const double sizes = std::transform_reduce(values.begin(), values.end(), 0.0, std::plus<>(),
                                                 [](double entry) { return std::abs(entry); });
      EXPECT_NEAR(moved[2 * k].asum(), sizes, 1e-13 * sizes);
      EXPECT_EQ(moved[2 * k + 1].values()[0], -k);
      EXPECT_EQ(moved[2 * k + 1].values()[dim - 1], dim == 1 ? -k : k);
    }
    DenseVector assigned(dim);
    assigned.set(7.0);
    // The target holds a homogeneous 7 that must not survive. Slot 2 is moved from only after the
    // loop above has read it.
    assigned = std::move(moved[2]);
    EXPECT_THAT(assigned.values_copy(), testing::ElementsAreArray(values));
  }
}

TEST(DenseVector, OutlivesItsSpaceAndMayBeDroppedOnAnotherThread) {
  for (const int dim : {3, 40}) {
    SCOPED_TRACE(dim);
    auto space = DenseVectorSpace::create(dim);
    std::unique_ptr<Vector> made = DenseVector(space).make_new();
    std::shared_ptr<Vector> shared = made->make_new_shared();
    // From here on the vectors alone must keep alive whatever they need of their space.
    space.reset();
    made->set(2.0);
    shared->copy(*made);
    std::thread([&made] { made.reset(); }).join();

    // More at once than a thread keeps memory for, dropped and made again.
    std::vector<std::shared_ptr<Vector>> many(300);
    // The second round makes vectors after 300 were dropped, and nothing of their old entries may
    // remain: 2 * 3 per entry gives 18 for three entries, not a further multiple.
    for (int round = 0; round < 2; ++round) {
      for (auto& v : many) v = shared->make_new_shared_copy();
      for (auto& v : many) v->scal(3.0);
      EXPECT_EQ(many.back()->sum(), 6.0 * dim);
      many.assign(many.size(), nullptr);
    }
    // The copies were scaled, their source was not.
    EXPECT_EQ(shared->sum(), 2.0 * dim);
    std::thread([&shared] { shared.reset(); }).join();
  }
}

TEST(CompoundVector, NeedsEveryComponentAndNoticesTheirChanges) {
  const auto space = std::make_shared<CompoundVectorSpace>(2, 2);
  space->set_comp(0, DenseVectorSpace::create(1));
  EXPECT_THAT([&] { CompoundVector{space}; }, fails_with("component not set"));
  EXPECT_THAT([&] { space->set_comp(2, nullptr); }, fails_with("icomp < self.n_comp_spaces"));
  space->set_comp(1, DenseVectorSpace::create(1));

  CompoundVector v(space);
  v.set(3);
  EXPECT_EQ(v.amax(), 3);
  // Changes the component without a call on v, which nevertheless has to give up its remembered 3.
  v.comp_mut(1).set(4);
  EXPECT_EQ(v.amax(), 4);
  EXPECT_THROW((void)v.comp(2), InternalError);
  // Printing shows what is remembered and computes nothing: amax was asked for, nrm2 and asum were
  // not.
  EXPECT_THAT(debug_text(v), testing::AllOf(HasSubstr("comp_dims: [1, 1]"),
                                            HasSubstr("nrm2: None, asum: None, amax: 4.0"),
                                            HasSubstr("scalar: 3.0 }")));
}

}  // namespace
}  // namespace velkin::test
