from typing import Any, Iterable, List, Optional, Sequence, SupportsIndex, Tuple, Union

import pandas

import numpy as np
import numpy.typing as npt

__version__: str

# A real number a double holds exactly: float, int, a numpy real scalar.
_Real = Union[float, int, np.floating[Any], np.integer[Any]]
# n+1 prior weights: a sequence of real numbers or bools, or a 1-D array of a real dtype.
_Weights = Union[Sequence[Union[_Real, bool]], npt.NDArray[Any]]
_Params = Union[
    Tuple[SupportsIndex, _Real, _Real],
    Tuple[SupportsIndex, _Real, _Real, Optional[_Weights]],
]

class Prior:
    n: int
    limit_percent: float
    method: str
    parameters: Tuple[float, ...]
    weights: npt.NDArray[np.float64]
    split_count: int
    alpha: float
    beta: float
    solved: Optional[Tuple[str, float]]
    tolerable_probability: float
    prior_odds: float
    mean: float
    mode: int
    upper_bound: int
    earlier_sample: Optional[Tuple[float, float]]
    family: str
    words: str
    @property
    def spec(self) -> str: ...

# A prior: an ornivel.Prior, or its statement as the command line writes it ("sample:2,120").
_PriorArgument = Union[Prior, str]

def prior(n: SupportsIndex, limit_percent: _Real, method: str, *parameters: _Real) -> Prior: ...
def boundary(
    n: SupportsIndex,
    limit_percent: _Real,
    odds_percent: _Real,
    weights: Optional[_Weights] = None,
    *,
    prior: Optional[_PriorArgument] = None,
) -> npt.NDArray[np.float64]: ...
def boundaries(
    params: Iterable[_Params],
    workers: Optional[SupportsIndex] = None,
    *,
    prior: Optional[_PriorArgument] = None,
) -> List[npt.NDArray[np.float64]]: ...
def plan(
    n: SupportsIndex,
    limit_percent: _Real,
    odds_percent: _Real,
    weights: Optional[_Weights] = None,
    *,
    prior: Optional[_PriorArgument] = None,
    sample_size: Optional[SupportsIndex] = None,
    k: Optional[Union[Sequence[SupportsIndex], npt.NDArray[np.integer[Any]]]] = None,
    k_grid: Optional[SupportsIndex] = None,
    workers: Optional[SupportsIndex] = None,
) -> npt.NDArray[np.void]: ...
# A prior of a grid's row: None (uniform), n+1 weights, a prior statement
# such as "sample:2,120", or a Prior.
_Prior = Optional[Union[_Weights, str, Prior]]

def grid(
    populations: Any,
    limit_percents: Optional[Union[_Real, Iterable[_Real]]] = None,
    odds_percents: Optional[Union[_Real, Iterable[_Real]]] = None,
    priors: Optional[Iterable[_Prior]] = None,
    *,
    sample_size: Optional[SupportsIndex] = None,
    k_grid: Optional[SupportsIndex] = None,
    full_boundary: bool = False,
    client: Any = None,
    workers: Optional[SupportsIndex] = None,
) -> pandas.DataFrame: ...
