/*
 * Holds the binding's help texts as C strings; nothing here runs. CPython recognises a signature
 * only if the text begins with the callable's own name and the marker follows with no blank line
 * before it; otherwise help shows the text whole. The module and the properties have no signature,
 * as they are not called. A raw literal ends at the first closing parenthesis that a double quote
 * follows directly, so no text may contain that pair.
 */
#pragma once

// What help() shows. The line before "--" becomes the callable's signature.

namespace velkin::py::doc {

inline constexpr const char* kModule = "The compiled core of the package velkin.";

// A class text has no `$self`, since its signature is that of the constructor call. In the example
// the free minimum (1, 2) breaks the upper bound 1.5 on the second variable, so the answer is (1,
// 1.5). The gradient there is (0, -1), which an upper-bound multiplier of 1 balances. With m = 0,
// the bounds cl and cu and the constraint methods can be left out. `x - [1, 2]` relies on x being
// a NumPy array, as a list cannot be subtracted.
inline constexpr const char* kProblem =
    R"(Problem(n, m, problem_obj, lb=None, ub=None, cl=None, cu=None)
--

Minimise f(x) subject to cl <= g(x) <= cu and lb <= x <= ub.

The solver is built afresh for every solve, so a change of options always
takes effect, and a warm start is whatever the caller passes.

Parameters
----------
n, m : int
    The numbers of variables and of constraints.
problem_obj : object
    The problem's functions, as methods:

    - ``objective(x)`` and ``gradient(x)``;
    - if m > 0, ``constraints(x)``, ``jacobianstructure()``, which returns the
      zero-based ``(rows, cols)`` of the nonzeros, and ``jacobian(x)``, which
      returns their values;
    - optionally ``hessianstructure()`` and ``hessian(x, lagrange, obj_factor)``
      for one triangle of the Hessian of ``obj_factor*f + lagrange @ g``
      (entries at one place, or at mirrored places, are added); without them,
      a limited-memory approximation is used;
    - optionally ``intermediate(**progress)``, called before each
      interior-point iteration; returning False or raising stops the solve.

    An evaluation that raises, or returns a wrong length, counts as NaN, and
    the log says why. A NumPy array of the right size is read flat, whatever
    its shape. Missing methods and crossed bounds are warned of at once.
lb, ub : array_like, optional
    Bounds on x. Leave them out, or use infinities, where there are none.
cl, cu : array_like, optional
    Bounds on g, required if m > 0. Equal bounds make an equality.

Examples
--------
>>> import velkin
>>> class Bowl:
...     def objective(self, x): return (x[0] - 1)**2 + (x[1] - 2)**2
...     def gradient(self, x): return 2 * (x - [1, 2])
>>> problem = velkin.Problem(2, 0, Bowl(), ub=[5, 1.5])
>>> problem.add_option("print_level", 0)
>>> x, info = problem.solve([0, 0])
>>> info["status_msg"], x.round(6).tolist()
('Solve_Succeeded', [1.0, 1.5]))";

inline constexpr const char* kN = "The number of variables.";
inline constexpr const char* kM = "The number of constraints.";
// Both are needed because one gives the positions of the entries and the other their values.
inline constexpr const char* kHasHessian =
    "Whether the problem object has both `hessian` and `hessianstructure`.";

// Python's own ValueError and TypeError do not derive from RuntimeError, so this promise needs
// exception classes that inherit from both. Also, bool is a subclass of int in Python, so code
// that reads the value must test for bool first if True is to mean "yes" and not 1.
inline constexpr const char* kAddOption = R"(add_option($self, name, value)
--

Set an option for all later solves.

Nothing is stored if the option is refused: an unknown name raises
ValueError, which names the nearest option, a value of the wrong kind
TypeError, and a value out of range RuntimeError. All three are
RuntimeErrors. Most options, `obj_scaling_factor` among them, are accepted but
have no effect; docs/options.md lists those that have one.

Parameters
----------
name : str
value : str, int, float or bool
    The type must match the option's kind: `tol` takes 1.0 but not 1, and
    `max_iter` takes 100 but not 100.0. True and False mean "yes" and "no".)";

// Carries its own copy of the signature, so a parameter renamed in `kAddOption` must be renamed
// here too.
inline constexpr const char* kAddOptionAlias = R"(addOption($self, name, value)
--

A camelCase alias of `add_option`.)";

// `$self` marks the instance, which `inspect.signature` leaves out for a bound method. The two
// bound multipliers have opposite signs in the identity: where the gradient is -1, no constraint
// acts and the upper bound is active, mult_x_L = 0 and mult_x_U = 1 give -1 - 0 + 1 = 0.
// `kClassifyWorkingSet` refers to the signs of "mult_g", so the two texts must agree.
inline constexpr const char* kSolve =
    R"(solve($self, x0, lagrange=None, zl=None, zu=None, working_set=None)
--

Solve the problem from x0. Other Python threads run meanwhile.

Parameters
----------
x0 : array_like of length n
lagrange, zl, zu : array_like of lengths m, n and n, optional
    Starting multipliers, as an earlier solve returned them. The interior-point
    method uses them only with the option `warm_start_init_point`.
working_set : tuple, optional
    ``(bounds, constraints)`` as from `get_working_set`. Only the SQP method
    uses it.

Returns
-------
x : ndarray
    The final point. It is a solution only if the status is 0 or 1, and may
    lie outside its bounds by `bound_relax_factor`.
info : dict
    "status" and "status_msg"; "obj_val" and "g" at x; the multipliers "mult_g",
    "mult_x_L" and "mult_x_U", which at a solution satisfy
    ``gradient + J.T @ mult_g - mult_x_L + mult_x_U == 0``; "iter_count"; the
    final barrier parameter "mu"; and "working_set", None unless the SQP method
    produced one.)";

// The defaults are mere text and must be kept equal to those used where the arguments are read. As
// an example of clamping, a variable at 0.9 with upper bound 1 and a step of 0.3 would reach 1.2,
// so its step is cut to about 0.1 while the other entries stay. For k = 2, the first two numbers
// of the flat eigenvectors are the first vector; a reshape without `order="F"` would lay it out as
// a row, not a column.
inline constexpr const char* kSolveWithSens =
    R"(solve_with_sens($self, x0, pin_constraint_indices, deltas=None, compute_reduced_hessian=False, rh_eigendecomp=False, sens_boundcheck=False, sens_bound_eps=1e-9, obj_scal=1.0, lagrange=None, zl=None, zu=None)
--

Solve, and find how the solution depends on pinned equalities g_i(x) = p_i.

For repeated queries, use `Solver`. Without a `hessian` method the results are
rough.

Parameters
----------
x0, lagrange, zl, zu
    As for `solve`.
pin_constraint_indices : sequence of int
    The numbers of the pinned constraints, which must be equalities.
deltas : sequence of float, optional
    A change of p_i for each pin; asks for the first-order step.
compute_reduced_hessian, rh_eigendecomp : bool
    Ask for the reduced Hessian, and for its eigen-decomposition too.
sens_boundcheck : bool
    Clamp each entry of the step that crosses a bound by more than
    `sens_bound_eps`. It is clamped once, onto the relaxed bound; the other
    entries are not corrected.
obj_scal : float
    A factor on the reduced Hessian, which is *minus* the second derivative of
    the optimal value with respect to p: -1 gives the textbook matrix.

Returns
-------
x : ndarray
info : dict
    As from `solve`, without "working_set", and with "dx" (the step, which leaves
    fixed variables out), "dx_full" (the whole KKT solution, see `Solver`),
    "reduced_hessian" (flat, column-major), "reduced_hessian_eigenvalues"
    (ascending) and "reduced_hessian_eigenvectors" (flat, column h for
    eigenvalue h). For k pins, ``.reshape(k, k, order="F")`` makes either flat
    one a matrix.
    Each is None if it was not asked for, if no interior-point solve converged,
    or if a pin is no equality.)";

// The form is the one that `parse_working_set` accepts: a tuple, not a list, of n and then m codes
// from 0 to 3.
inline constexpr const char* kSetWorkingSet = R"(set_working_set($self, working_set)
--

Keep a ``(bounds, constraints)`` tuple for the next `solve` that is given none.

See `classify_working_set` for the encoding.)";

inline constexpr const char* kClearWorkingSet = R"(clear_working_set($self)
--

Forget the working set given to `set_working_set`.)";

// The order, bounds before constraints, is that of the `working_set` argument of `solve`, so a
// result can be passed on unchanged.
inline constexpr const char* kGetWorkingSet = R"(get_working_set($self)
--

The final working set of the last `solve`, as two int8 arrays, or None.)";

// Minimising -2 * f is the same as maximising f, which is why a negative factor is meaningful. The
// limit on the magnitude also rules out zero, which would erase the objective.
inline constexpr const char* kSetScaling =
    R"(set_problem_scaling($self, obj_scaling, x_scaling=None, g_scaling=None)
--

Give the factors that apply when `nlp_scaling_method` is "user-scaling".

The SQP method ignores them.

Parameters
----------
obj_scaling : float
    The factor on the objective. A negative one maximises. It must be finite and at least 1.5e-154
    in magnitude (ValueError otherwise); below `nlp_scaling_min_value` it is raised to that.
x_scaling : array_like of length n, optional
    Checked, but variables are never scaled.
g_scaling : array_like of length m, optional
    A factor for each constraint.)";

inline constexpr const char* kClearScaling = R"(clear_problem_scaling($self)
--

Forget the factors given to `set_problem_scaling`.)";

// The example's optimum is x0 = x1 = p / 2, so raising p by 0.1 moves each variable by 0.05. Its
// constraint is linear, so `lagrange` does not enter the Hessian, whose two diagonal entries are 2
// * obj_factor. The order of the eight blocks matters to callers: a block starts at the sum of the
// lengths before it, so y_c starts after x and s.
inline constexpr const char* kSolver = R"(Solver(problem)
--

A session that solves a `Problem` and keeps the converged KKT factorisation.

Queries cost a back-solve each and never call the problem's functions. Without
a `hessian` method their results are rough. A Solver can be used only on the
thread that created it.

A KKT vector stacks eight blocks, whose lengths are `block_dims`: x, s, y_c,
y_d, z_l, z_u, v_l, v_u (variables, slacks, multipliers of equalities and of
inequalities, multipliers of the lower and upper bounds on x and on s). It is
in the solver's internal space: scaled, and without fixed variables.

Examples
--------
Minimise x0**2 + x1**2 subject to x0 + x1 = p, at p = 1:

>>> import velkin
>>> class Nearest:
...     def objective(self, x): return x @ x
...     def gradient(self, x): return 2 * x
...     def constraints(self, x): return [x.sum()]
...     def jacobianstructure(self): return [0, 0], [0, 1]
...     def jacobian(self, x): return [1, 1]
...     def hessianstructure(self): return [0, 1], [0, 1]
...     def hessian(self, x, lagrange, obj_factor): return [2 * obj_factor] * 2
>>> problem = velkin.Problem(2, 1, Nearest(), cl=[1], cu=[1])
>>> problem.add_option("print_level", 0)
>>> solver = velkin.Solver(problem)
>>> x, info = solver.solve([0, 0])
>>> solver.parametric_step([0], [0.1]).round(6).tolist()
[0.05, 0.05])";

// There is no `working_set` parameter, because only the SQP method uses one and that method leaves
// no factorisation to query.
inline constexpr const char* kSolverSolve = R"(solve($self, x0, lagrange=None, zl=None, zu=None)
--

Solve as `Problem.solve` does, and keep the factorisation if an interior-point
solve ends with status 0 or 1. The info has no "working_set".)";

// The right-hand side is in the internal space described in `kSolver`, so a vector in the
// problem's own units must be scaled, and stripped of fixed variables, beforehand. The solution
// comes back in the same space.
inline constexpr const char* kKktSolve = R"(kkt_solve($self, rhs)
--

Solve the KKT system of the final iterate for a vector of length `kkt_dim`.)";

// Vector j fills the entries from j * kkt_dim up to (j + 1) * kkt_dim. With kkt_dim = 10 and n_rhs
// = 3, input and result have 30 numbers, and the third solution starts at 20. A NumPy matrix with
// one right-hand side in each row has this layout when flattened in the default order.
inline constexpr const char* kKktSolveMany = R"(kkt_solve_many($self, rhs_flat, n_rhs)
--

Solve the KKT system for `n_rhs` vectors that lie one after another.

One call replaces a loop over `kkt_solve`, and is faster: useful when a
differentiable front end has one right-hand side for each output cotangent.

Returns
-------
ndarray
    The solutions, flat and laid out like `rhs_flat`.)";

// Each delta is a change, not a new value: to move p from 1 to 1.1, pass 0.1. As fixed variables
// are left out, the step can be shorter than x: with three variables of which the second is fixed,
// it has two entries, and the last belongs to x[2].
inline constexpr const char* kParametricStep =
    R"(parametric_step($self, pin_constraint_indices, deltas)
--

The first-order change of x when pinned equalities g_i(x) = p_i move.

Parameters
----------
pin_constraint_indices : sequence of int
    The numbers of the pinned constraints, which must be equalities.
deltas : sequence of float
    The change of each p_i.

Returns
-------
ndarray
    The step in the problem's own units. It leaves fixed variables out.)";

// In the example of `kSolver` the optimal value is p**2 / 2, with second derivative 1, so by this
// sign rule the default factor gives -1 and `obj_scal=-1` gives 1. Entry (i, j) lies at i + j * k
// in the flat result.
inline constexpr const char* kReducedHessian =
    R"(reduced_hessian($self, pin_constraint_indices, obj_scal=1.0)
--

The reduced Hessian over k pinned equalities g_i(x) = p_i, times `obj_scal`.

It is *minus* the second derivative of the optimal value with respect to p, so
``obj_scal=-1`` gives the textbook matrix.

Returns
-------
ndarray
    k*k numbers, column-major: ``.reshape(k, k, order="F")`` gives the
    matrix.)";

// The length is the sum of `block_dims`, and both are None under the same condition.
inline constexpr const char* kKktDim = "The length of a KKT vector; None unless `converged`.";
inline constexpr const char* kBlockDims =
    "The lengths of the eight blocks of a KKT vector; None unless `converged`.";
// Adjacent literals are joined with nothing between them, so the first needs its trailing space.
inline constexpr const char* kConverged =
    "Whether the last solve left a factorisation to query: an interior-point solve that ended "
    "with status 0 or 1. A solve by algorithm \"active-set-sqp\" keeps none, whatever its status.";

// The ten parameters without a default match the 10 passed to `bind` in classify.cpp. The two
// defaults shown are text, while those used come from `ActivityTolerances`, so they must be kept
// equal. In the example x[0] = 0 lies on its lower bound and z_l - z_u = 2, which gives 1; x[1] =
// 0.5 is far more than primal_tol from either bound, which gives 0. The empty lists make m = 0, so
// m_eq can only be 0.
inline constexpr const char* kClassifyWorkingSet =
    R"(classify_working_set(x, x_l, x_u, g, g_l, g_u, lambda_g, z_l, z_u, m_eq, mult_tol=1e-8, primal_tol=1e-6)
--

Derive a working set from a primal-dual point, to warm-start the SQP method.

Parameters
----------
x, x_l, x_u : sequences of length n
    The variables and their bounds.
g, g_l, g_u : sequences of length m
    The constraint values and their bounds.
lambda_g : sequence of length m
    The constraint multipliers, with the signs of ``info["mult_g"]``.
z_l, z_u : sequences of length n
    The bound multipliers, each non-negative.
m_eq : int
    How many rows at the start of g are equalities whatever their bounds.
mult_tol : float, default 1e-8
    A larger multiplier decides between two nearby bounds.
primal_tol : float, default 1e-6
    Only a bound nearer than this can be active.

Returns
-------
bounds, constraints : int8 arrays of lengths n and m
    0 = Inactive, 1 = AtLower (active at the lower bound), 2 = AtUpper,
    3 = Fixed (variables) or Equality (constraints).

Examples
--------
>>> import velkin
>>> bounds, constraints = velkin.classify_working_set(
...     [0, 0.5], [0, 0], [1, 1], [], [], [], [], [2, 0], [0, 0], 0)
>>> bounds.tolist()
[1, 0])";

}  // namespace velkin::py::doc
