from collections.abc import Iterable, Sequence
from typing import Any, Protocol, SupportsFloat, TypedDict

import numpy as np
from numpy.typing import NDArray
from typing_extensions import Self, TypeAlias

__version__: str

_Array: TypeAlias = NDArray[np.float64]
_Floats: TypeAlias = Sequence[float] | NDArray[np.floating[Any]] | NDArray[np.integer[Any]]
_Integers: TypeAlias = Sequence[int] | NDArray[np.integer[Any]]
_WorkingSet: TypeAlias = tuple[NDArray[np.int8], NDArray[np.int8]]
_WorkingSetLike: TypeAlias = tuple[_Integers, _Integers]

class _Functions(Protocol):
    """The methods that every problem object has. `help(Problem)` lists the others."""

    def objective(self, x: _Array, /) -> SupportsFloat: ...
    def gradient(self, x: _Array, /) -> Iterable[SupportsFloat]: ...

class _Info(TypedDict):
    status: int
    status_msg: str
    obj_val: float
    g: _Array
    mult_g: _Array
    mult_x_L: _Array
    mult_x_U: _Array
    iter_count: int
    mu: float

class _SolveInfo(_Info):
    working_set: _WorkingSet | None

class _SensitivityInfo(_Info):
    dx: _Array | None
    dx_full: _Array | None
    reduced_hessian: _Array | None
    reduced_hessian_eigenvalues: _Array | None
    reduced_hessian_eigenvectors: _Array | None

class Problem:
    def __new__(
        cls,
        n: int,
        m: int,
        problem_obj: _Functions,
        lb: _Floats | None = None,
        ub: _Floats | None = None,
        cl: _Floats | None = None,
        cu: _Floats | None = None,
    ) -> Self: ...
    @property
    def n(self) -> int: ...
    @property
    def m(self) -> int: ...
    @property
    def has_hessian(self) -> bool: ...
    def add_option(self, name: str, value: str | int | float | bool) -> None: ...
    def addOption(self, name: str, value: str | int | float | bool) -> None: ...
    def solve(
        self,
        x0: _Floats,
        lagrange: _Floats | None = None,
        zl: _Floats | None = None,
        zu: _Floats | None = None,
        working_set: _WorkingSetLike | None = None,
    ) -> tuple[_Array, _SolveInfo]: ...
    def solve_with_sens(
        self,
        x0: _Floats,
        pin_constraint_indices: _Integers,
        deltas: _Floats | None = None,
        compute_reduced_hessian: bool = False,
        rh_eigendecomp: bool = False,
        sens_boundcheck: bool = False,
        sens_bound_eps: float = 1e-9,
        obj_scal: float = 1.0,
        lagrange: _Floats | None = None,
        zl: _Floats | None = None,
        zu: _Floats | None = None,
    ) -> tuple[_Array, _SensitivityInfo]: ...
    def set_working_set(self, working_set: _WorkingSetLike) -> None: ...
    def clear_working_set(self) -> None: ...
    def get_working_set(self) -> _WorkingSet | None: ...
    def set_problem_scaling(
        self, obj_scaling: float, x_scaling: _Floats | None = None, g_scaling: _Floats | None = None
    ) -> None: ...
    def clear_problem_scaling(self) -> None: ...

class Solver:
    def __new__(cls, problem: Problem) -> Self: ...
    @property
    def kkt_dim(self) -> int | None: ...
    @property
    def block_dims(self) -> list[int] | None: ...
    @property
    def converged(self) -> bool: ...
    def solve(
        self,
        x0: _Floats,
        lagrange: _Floats | None = None,
        zl: _Floats | None = None,
        zu: _Floats | None = None,
    ) -> tuple[_Array, _Info]: ...
    def kkt_solve(self, rhs: _Floats) -> _Array: ...
    def kkt_solve_many(self, rhs_flat: _Floats, n_rhs: int) -> _Array: ...
    def parametric_step(self, pin_constraint_indices: _Integers, deltas: _Floats) -> _Array: ...
    def reduced_hessian(
        self, pin_constraint_indices: _Integers, obj_scal: float = 1.0
    ) -> _Array: ...

def classify_working_set(
    x: _Floats,
    x_l: _Floats,
    x_u: _Floats,
    g: _Floats,
    g_l: _Floats,
    g_u: _Floats,
    lambda_g: _Floats,
    z_l: _Floats,
    z_u: _Floats,
    m_eq: int,
    mult_tol: float = 1e-8,
    primal_tol: float = 1e-6,
) -> _WorkingSet: ...
