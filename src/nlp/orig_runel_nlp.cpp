// Construction, set-up and evaluations. The way to and from the user's numbering is in
// orig_runel_nlp_lifting.cpp.

#include "nlp/orig_runel_nlp.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/large_vector.hpp"
#include "common/numeric.hpp"

namespace velkin {
namespace {

/// The triplets whose row and column both survive a renumbering, one-based.
struct Selection {
  std::vector<int> irows;
  std::vector<int> jcols;
  // Places t in the user's triplet order, rising strictly because `select` visits the triplets in
  // that order.
  std::vector<int> entries;
};

// Applies one filter twice: the first pass counts the survivors so that each list is reserved once
// at its final size, the second fills the lists. A triplet t = 3 in row 1 and column 2, with
// `row_position[1]` = 0 and `col_position[2]` = 1, becomes the one-based place (1, 2) with entry
// 3. Repeated places stay separate triplets, so each keeps its own value.
Selection select(const TripletPlaces& places, std::span<const int> row_position,
                 std::span<const int> col_position) {
  const auto for_each_survivor = [&](auto visit) {
    for (int t = 0; t < places.size(); ++t) {
      const int row = row_position[places.rows[t]];
      const int col = col_position[places.cols[t]];
      if (row != NlpIndexMaps::kRemoved && col != NlpIndexMaps::kRemoved) visit(t, row, col);
    }
  };
  std::size_t count = 0;
  for_each_survivor([&count](int, int, int) { ++count; });

  Selection selection;
  for (auto* list : {&selection.irows, &selection.jcols, &selection.entries}) {
    reserve_large(*list, count);
  }
  for_each_survivor([&selection](int t, int row, int col) {
    // The positions count from 0 and the lists from 1; `scale_rows` and `row_scaling_at` take the
    // 1 off again.
    selection.irows.push_back(row + 1);
    selection.jcols.push_back(col + 1);
    selection.entries.push_back(t);
  });
  return selection;
}

/// For each of `count` indices its position in `indices`, or `kRemoved`.
std::vector<int> positions_in(std::span<const int> indices, int count) {
  // Inverts the list: `indices` {4, 1} with `count` 5 gives 1 at index 1, 0 at index 4 and
  // `kRemoved` at the rest. For a Jacobian part this is what drops the rows that belong to the
  // other part.
  std::vector<int> positions(count, NlpIndexMaps::kRemoved);
  for (int k = 0; k < std::ssize(indices); ++k) positions[indices[k]] = k;
  return positions;
}

/// Lets a user function fill `values`, and leaves NaN in all of them if it fails.
template <class Evaluate>
void evaluate_in_place(std::span<double> values, Evaluate evaluate) {
  // A function that fails may already have written some entries, so all are overwritten, not just
  // the ones it left out.
  if (!evaluate(values)) std::ranges::fill(values, kNaN);
}

/// The same, into `count` values.
template <class Evaluate>
void evaluate_into(std::vector<double>& values, int count, Evaluate evaluate) {
  // A negative count would turn into a huge unsigned size, so it is taken as 0.
  const std::size_t size = std::max(count, 0);
  reserve_large(values, size);
  values.resize(size);
  evaluate_in_place(values, evaluate);
}

// Callers must write every entry of the span they get, since it is meant for overwriting and not
// for reading what was there.
std::span<double> output(Vector& out, int dim) {
  require(out.dim() == dim, "OrigRunelNlp: a result of dimension {} does not fit into {}", dim,
          out.dim());
  return as_dense(out).values_for_overwrite();
}

// With the empty `entries` of a whole part this copies nothing, so such a part has to be evaluated
// in place instead.
void gather(std::span<const double> values, std::span<const int> entries, std::span<double> out) {
  for (std::size_t t = 0; t < entries.size(); ++t) out[t] = values[entries[t]];
}

/// Multiplies each value by the factor of its 1-based row, if there are factors.
void scale_rows(std::span<double> values, std::span<const int> irows,
                std::span<const double> factors) {
  // Empty factors stand for all ones, as in `row_factor`.
  if (factors.empty()) return;
  for (std::size_t t = 0; t < values.size(); ++t) values[t] *= factors[irows[t] - 1];
}

}  // namespace

// With `n_user` = 4, the entries {0, 1, 2, 3} make the part whole, while {0, 2, 3} are kept for
// `gather`. The parameters share their names with the members and have been moved from, so the
// body must go through `this->entries`.
template <class Space>
OrigRunelNlp::Submatrix<Space>::Submatrix(std::shared_ptr<const Space> space,
                                          std::vector<int> entries, int n_user)
    : space(std::move(space)), entries(std::move(entries)) {
  // Survivors come in the user's order, so a part with all of them has them in that order.
  is_whole = std::ssize(this->entries) == n_user;
  // Assigning a new vector gives up the storage, which `clear()` would keep.
  if (is_whole) this->entries = std::vector<int>();
}

/// Charges a scope to one kind of evaluation and to their total, with one reading of the clocks
/// for both at each end.
class OrigRunelNlp::EvaluationTimer {
 public:
  // Without statistics both pointers are null, so testing `kind_` answers for `total_` as well,
  // here and in the destructor.
  EvaluationTimer(TimingStatistics* timing, Timer kind)
      : kind_(timing ? &(*timing)[kind] : nullptr),
        total_(timing ? &(*timing)[Timer::TotalFunctionEvaluations] : nullptr) {
    if (kind_ == nullptr) return;
    const TimerFigures now = read_timer_clocks();
    kind_->start_at(now);
    total_->start_at(now);
  }
  // Ending in the destructor charges the time even when the user's function leaves by an
  // exception.
  ~EvaluationTimer() {
    if (kind_ == nullptr) return;
    const TimerFigures now = read_timer_clocks();
    total_->end_at(now);
    kind_->end_at(now);
  }
  // A copy would end the same two tasks a second time.
  EvaluationTimer(const EvaluationTimer&) = delete;
  EvaluationTimer& operator=(const EvaluationTimer&) = delete;

 private:
  TimedTask* kind_;
  TimedTask* total_;
};

// Calls `evaluate` only when the tag differs from that of the values held. The NaNs of a failed
// evaluation are kept like any result, so the function is not tried again at the same point. The
// span refers to `values_` and holds until a call with another tag overwrites them.
template <class Evaluate>
std::span<const double> OrigRunelNlp::UserValues::at(Tag point, int count, Evaluate evaluate) {
  if (point != point_) {
    point_ = {};  // An exception leaves values that belong to no point.
    evaluate_into(values_, count, evaluate);
    point_ = point;
  }
  return values_;
}

// Goes through two index lists: with `user_index` {0, 2, 3} and `bounded_positions` {1}, the
// single value is `user_bounds[2]`, and the expansion places it at position 1 of 3. Only positions
// that have the bound get an entry.
OrigRunelNlp::PackedBounds::PackedBounds(std::span<const double> user_bounds,
                                         std::span<const int> user_index,
                                         std::span<const int> bounded_positions)
    : values(std::make_shared<DenseVector>(static_cast<int>(bounded_positions.size()))),
      expansion(std::make_shared<ExpansionMatrix>(static_cast<int>(user_index.size()),
                                                  bounded_positions)) {
  std::ranges::transform(bounded_positions, values->values_for_overwrite().begin(),
                         [&](int position) { return user_bounds[user_index[position]]; });
}

Expected<std::shared_ptr<OrigRunelNlp>, SolverException> OrigRunelNlp::create(
    TNLPAdapter adapter, ObjectiveScalingSource scaling_source) {
  // The structures are read while `adapter` is still intact; it is moved into the new object only
  // once they are known to be good.
  auto structures = DerivativeStructures::read(adapter.tnlp(), adapter.info());
  if (!structures) return Unexpected{structures.error()};
  return std::make_shared<OrigRunelNlp>(std::move(adapter), *std::move(structures), scaling_source);
}

// `adapter_` is declared before the bounds and so is initialised first; `maps()` and
// `adapter_.bounds()` in the later initialisers depend on that, as the parameter has been moved
// from by then.
OrigRunelNlp::OrigRunelNlp(TNLPAdapter adapter, DerivativeStructures structures,
                           ObjectiveScalingSource scaling_source)
    : adapter_(std::move(adapter)),
      scaling_source_(scaling_source),
      x_l_(adapter_.bounds().x_l, maps().x_full_index, maps().x_l_index),
      x_u_(adapter_.bounds().x_u, maps().x_full_index, maps().x_u_index),
      d_l_(adapter_.bounds().g_l, maps().d_rows, maps().d_l_index),
      d_u_(adapter_.bounds().g_u, maps().d_rows, maps().d_u_index),
      jacobian_places_(std::move(structures.jacobian)) {
  const NlpIndexMaps& index = maps();
  const auto jacobian_of = [&](std::span<const int> rows) {
    // Rows outside `rows` and columns of variables that are not in x are both `kRemoved`, so a
    // triplet survives only if it has a place in this part.
    Selection part = select(jacobian_places_, positions_in(rows, index.m()), index.x_position);
    return Submatrix<GenTMatrixSpace>(
        GenTMatrixSpace::create(static_cast<int>(rows.size()), index.n_x(), std::move(part.irows),
                                std::move(part.jcols)),
        std::move(part.entries), jacobian_places_.size());
  };
  jac_c_ = jacobian_of(index.c_rows);
  jac_d_ = jacobian_of(index.d_rows);

  // If no structure was given, `hessian_` stays empty, `has_hessian` is false and `eval_h` fails.
  if (structures.hessian) {
    Selection part = select(*structures.hessian, index.x_position, index.x_position);
    hessian_.emplace(
        SymTMatrixSpace::create(index.n_x(), std::move(part.irows), std::move(part.jcols)),
        std::move(part.entries), structures.hessian->size());
  }
}

void OrigRunelNlp::set_timing_statistics(std::shared_ptr<TimingStatistics> timing) {
  timing_ = std::move(timing);
}

// Must run before `compute_scaling`, because the shift is measured on bounds of d that are still
// in the user's units.
void OrigRunelNlp::relax_bounds(double factor, double cap) {
  if (factor > 0) {
    const auto move_outward = [&](PackedBounds& bounds, double direction) {
      for (double& bound : bounds.values->values_mut()) {
        // With factor 1e-8 and a cap of 1e-6, a bound of 50 moves by 5e-7, a bound of 0 by 1e-8
        // because the size counts as at least 1, and a bound of 500 by the cap instead of 5e-6.
        bound += direction * std::fmin(factor * std::fmax(std::abs(bound), 1.0), cap);
      }
    };
    move_outward(x_l_, -1.0);
    move_outward(d_l_, -1.0);
    move_outward(x_u_, 1.0);
    move_outward(d_u_, 1.0);
  }
  // Comes after the moves, so that it sees which intervals they left closed, and outside the
  // condition, so that it also runs when the relaxation is off.
  open_fixed_intervals(cap);
}

/// A variable with equal bounds that stays in x has no interior unless the relaxation opened it,
/// which it does not when it is switched off or smaller than the rounding step at the bound. Such
/// a variable is given the room of the default relaxation, and at least one rounding step.
void OrigRunelNlp::open_fixed_intervals(double cap) {
  const std::span<const int> lower_positions = x_l_.expansion->expanded_pos();
  const std::span<const int> upper_positions = x_u_.expansion->expanded_pos();
  const std::span<const double> lower = x_l_.values->values();
  const std::span<const double> upper = x_u_.values->values();
  std::vector<std::pair<std::size_t, std::size_t>> closed;  // Places in `lower` and `upper`.
  // Walks both position lists together in one pass, which needs them in ascending order. With
  // lower positions {0, 2, 5} and upper positions {2, 3}, position 0 finds no partner, position 2
  // matches at a = 1 and b = 0, and position 5 runs b off the end and stops the walk.
  std::size_t b = 0;
  for (std::size_t a = 0; a < lower_positions.size(); ++a) {
    while (b < upper_positions.size() && upper_positions[b] < lower_positions[a]) ++b;
    if (b == upper_positions.size()) break;
    if (upper_positions[b] == lower_positions[a] && lower[a] >= upper[b]) closed.emplace_back(a, b);
  }
  if (closed.empty()) return;

  const std::span<double> new_lower = x_l_.values->values_mut();
  const std::span<double> new_upper = x_u_.values->values_mut();
  for (const auto& [a, b] : closed) {
    // Both new bounds are laid around the lower one, so the interval is open afterwards even if
    // the two had crossed.
    const double value = new_lower[a];
    const double room = std::fmin(kDefaultBoundRelaxation * std::fmax(std::abs(value), 1.0), cap);
    // Near 1e16 neighbouring doubles are 2 apart, so with a cap of 1e-4 the difference `value -
    // room` rounds back to `value`; the neighbouring double then supplies the room.
    new_lower[a] = std::fmin(value - room, std::nextafter(value, -kInfinity));
    new_upper[b] = std::fmax(value + room, std::nextafter(value, kInfinity));
  }
}

// Works only once: it gives up the Jacobian's places after reading them, and a second call would
// multiply the bounds of d again. Bounds of x are left alone because variables are not scaled.
void OrigRunelNlp::compute_scaling(const NlpScalingOptions& options) {
  scaling_ = NlpScaling::compute(adapter_, jacobian_places_, options);
  jacobian_places_ = {};
  // A solve started at a later point would choose other factors only where they follow from the
  // derivatives; the factors of a user's choice are judged against those too.
  if (options.method != NlpScalingMethod::NoScaling) gradient_scaling_ = options;
  // Applied on top of the method's factor, hence also where the method is `NoScaling`.
  scaling_.objective *= scaling_source_.factor;
  scale(d_l_);
  scale(d_u_);
  // The kept objective, Jacobians and Hessian contain the factors, so results from before the
  // scaling must not be served after it.
  caches_ = {};
}

// `positions[k]` is the row's position in d, which is how the factors are numbered; k only counts
// the rows that have this bound.
void OrigRunelNlp::scale(PackedBounds& bounds) const {
  const std::span<const int> positions = bounds.expansion->expanded_pos();
  const std::span<double> values = bounds.values->values_mut();
  for (std::size_t k = 0; k < values.size(); ++k) values[k] *= row_factor(scaling_.d, positions[k]);
}

// Starts again from the user's bounds, so the relaxation is absent, but scales those of d so that
// they compare entry by entry with `d_l()` and `d_u()`.
RunelNlp::BoundValues OrigRunelNlp::given_bounds() const {
  const NlpIndexMaps& index = maps();
  const auto& user = adapter_.bounds();
  PackedBounds d_l(user.g_l, index.d_rows, index.d_l_index);
  PackedBounds d_u(user.g_u, index.d_rows, index.d_u_index);
  scale(d_l);
  scale(d_u);
  return {.x_l = PackedBounds(user.x_l, index.x_full_index, index.x_l_index).values,
          .x_u = PackedBounds(user.x_u, index.x_full_index, index.x_u_index).values,
          .d_l = d_l.values,
          .d_u = d_u.values};
}

/// Never above 1: a target gradient would scale a vanishing gradient up without end, and then no
/// point would ever pass. Scaling down is what makes errors look smaller than in the user's units.
std::optional<double> OrigRunelNlp::objective_scaling_at(const Vector& grad_f) const {
  if (!gradient_scaling_) return std::nullopt;
  // `grad_f` carries the factor in force, so dividing by its magnitude restores the user's units:
  // a largest entry of 50 under a factor of 0.1 or -0.1 stands for 500.
  const double largest = grad_f.amax() / std::abs(scaling_.objective);
  const double factor = gradient_based_objective_factor(largest, *gradient_scaling_);
  // The limit of 1 applies to the method's share alone; the source's factor is multiplied in
  // afterwards, as in `compute_scaling`, and keeps its sign.
  return scaling_source_.factor * std::fmin(factor, 1.0);
}

/// A row is scaled down, as at x0, where its largest derivative in the user's units is too large.
/// A factor above 1 is kept to 1 for the same reason as the objective's.
std::optional<RowScaling> OrigRunelNlp::row_scaling_at(const Matrix& jac_c,
                                                       const Matrix& jac_d) const {
  if (!gradient_scaling_) return std::nullopt;
  const auto factors = [this](const Matrix& jacobian, std::span<const double> in_force) {
    const auto& triplets = dynamic_cast<const GenTMatrix&>(jacobian);
    const std::span<const int> irows = triplets.irows();
    const std::span<const double> scaled = triplets.values();
    std::vector<int> rows(scaled.size());
    std::vector<double> values(scaled.size());
    for (std::size_t t = 0; t < scaled.size(); ++t) {
      rows[t] = irows[t] - 1;
      // Takes out the factor already in force, since the new one has to follow from derivatives in
      // the user's units.
      values[t] = scaled[t] / row_factor(in_force, rows[t]);
    }
    std::vector<double> factors = largest_row_derivatives(rows, values, triplets.n_rows());
    // Each element enters the loop as a row's largest derivative and leaves it as that row's
    // factor.
    for (double& factor : factors) {
      factor = std::fmin(gradient_based_row_factor(factor, *gradient_scaling_), 1.0);
    }
    return factors;
  };
  return RowScaling{factors(jac_c, scaling_.c), factors(jac_d, scaling_.d)};
}

// Passes x through without a copy when it is dense and no variable is fixed, for then its entries
// are the user's. Otherwise the span refers to `lifted_x_`, which the next call overwrites.
std::span<const double> OrigRunelNlp::user_x(const Vector& x) {
  const auto* dense = x.as<DenseVector>();
  if (dense != nullptr && dense->dim() == maps().n() && maps().n_fixed() == 0) {
    return dense->values();
  }
  lifted_x_ = lift_x_to_full(x);
  return lifted_x_;
}

// The timer sits inside the computation, so a repeated request at the same point is not charged. A
// failed evaluation counts as NaN, and that too is remembered, also as the objective at the start.
double OrigRunelNlp::eval_f(const Vector& x) {
  return caches_.f.get_or_compute(x.tag(), [&] {
    const EvaluationTimer timer(timing_.get(), Timer::ObjectiveFunctionEvaluations);
    const double value = adapter_.tnlp().eval_f(user_x(x), true).value_or(kNaN);
    if (!objective_at_start_) objective_at_start_ = value;
    return value * scaling_.objective;
  });
}

// The gradient is kept in the user's numbering and units; the factor is applied and the fixed
// variables are dropped on each copy into `out`.
void OrigRunelNlp::eval_grad_f(const Vector& x, Vector& out) {
  const EvaluationTimer timer(timing_.get(), Timer::ObjectiveGradientEvaluations);
  const auto gradient = caches_.gradient.at(x.tag(), maps().n(), [&](std::span<double> values) {
    return adapter_.tnlp().eval_grad_f(user_x(x), true, values);
  });
  std::ranges::transform(maps().x_full_index, output(out, n_x()).begin(),
                         [&](int i) { return scaling_.objective * gradient[i]; });
}

// Both `eval_c` and `eval_d` come here, so whichever is second at a point finds the rows already
// evaluated.
std::span<const double> OrigRunelNlp::user_g(const Vector& x) {
  return caches_.g.at(x.tag(), maps().m(), [&](std::span<double> values) {
    return adapter_.tnlp().eval_g(user_x(x), true, values);
  });
}

void OrigRunelNlp::eval_c(const Vector& x, Vector& out) {
  // Without equalities the user's function is not called on their behalf.
  if (n_c() == 0) return;
  const EvaluationTimer timer(timing_.get(), Timer::ConstraintEvaluations);
  const std::span<const double> g = user_g(x);
  const std::span<double> c = output(out, n_c());
  for (std::size_t k = 0; k < c.size(); ++k) {
    const int row = maps().c_rows[k];
    // An equality has g_l as its right-hand side: g = 7, g_l = 5 and a factor of 0.5 give c = 1.
    c[k] = (g[row] - adapter_.bounds().g_l[row]) * row_factor(scaling_.c, k);
  }
}

void OrigRunelNlp::eval_d(const Vector& x, Vector& out) {
  if (n_d() == 0) return;
  const EvaluationTimer timer(timing_.get(), Timer::ConstraintEvaluations);
  const std::span<const double> g = user_g(x);
  const std::span<double> d = output(out, n_d());
  // Nothing is subtracted here, because the limits of d are held apart in `d_l_` and `d_u_`,
  // scaled by the same factors.
  for (std::size_t k = 0; k < d.size(); ++k) d[k] = g[maps().d_rows[k]] * row_factor(scaling_.d, k);
}

// If one part is whole, it holds every triplet of the user and the other has none, so the user's
// function can write straight into that matrix. Otherwise the values go through a buffer that is
// kept between points, and each part picks out its own.
OrigRunelNlp::Jacobians OrigRunelNlp::jacobians(const Vector& x) {
  return caches_.jacobians.get_or_compute(x.tag(), [&] {
    const EvaluationTimer timer(timing_.get(), Timer::ConstraintJacobianEvaluations);
    const auto evaluate = [&](std::span<double> values) {
      return adapter_.tnlp().eval_jac_g(user_x(x), true, values);
    };
    auto c = std::make_shared<GenTMatrix>(jac_c_.space);
    auto d = std::make_shared<GenTMatrix>(jac_d_.space);
    const std::span<double> c_values = c->values_mut();
    const std::span<double> d_values = d->values_mut();
    if (jac_c_.is_whole) {
      evaluate_in_place(c_values, evaluate);
    } else if (jac_d_.is_whole) {
      evaluate_in_place(d_values, evaluate);
    } else {
      evaluate_into(jacobian_values_, adapter_.info().nnz_jac_g, evaluate);
      gather(jacobian_values_, jac_c_.entries, c_values);
      gather(jacobian_values_, jac_d_.entries, d_values);
    }
    // Scaling comes last on all three routes, since the user's function writes unscaled values.
    scale_rows(c_values, c->irows(), scaling_.c);
    scale_rows(d_values, d->irows(), scaling_.d);
    return Jacobians{std::move(c), std::move(d)};
  });
}

SymMatrixPtr OrigRunelNlp::eval_h(const Vector& x, const Vector& y_c, const Vector& y_d,
                                  double obj_factor) {
  if (!hessian_) {
    fail(
        "OrigRunelNlp::eval_h called but the TNLP did not provide eval_h sparsity. Set "
        "hessian_approximation to \"limited-memory\" to solve without a Hessian.");
  }
  // The matrix depends on the multipliers and the objective's factor as well as on x, so all of
  // them form the key; a change in any one means a new evaluation.
  return caches_.hessian.get_or_compute({x.tag(), y_c.tag(), y_d.tag()}, {obj_factor}, [&] {
    const EvaluationTimer timer(timing_.get(), Timer::LagrangianHessianEvaluations);
    const std::span<const double> point = user_x(x);
    // The row factors go into the multipliers and the objective's factor into the weight, so the
    // sum that comes back is already scaled and needs no pass like `scale_rows`. A multiplier of 3
    // on a row with factor 0.5 is handed over as 1.5.
    const std::vector<double> lambda = lift_lambda_to_full(y_c, y_d);
    const auto evaluate = [&](std::span<double> values) {
      return adapter_.tnlp().eval_h(point, true, lambda, true, values,
                                    obj_factor * scaling_.objective);
    };
    auto matrix = std::make_shared<SymTMatrix>(hessian_->space);
    if (hessian_->is_whole) {
      evaluate_in_place(matrix->values_mut(), evaluate);
    } else {
      evaluate_into(hessian_values_, adapter_.info().nnz_h_lag, evaluate);
      gather(hessian_values_, hessian_->entries, matrix->values_mut());
    }
    return matrix;
  });
}

}  // namespace velkin
