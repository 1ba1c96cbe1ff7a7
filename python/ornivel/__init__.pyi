from typing import Any, Callable, Iterable, List, Optional, Sequence, SupportsIndex, Tuple, Union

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
# False or None: nothing shown; True: a tqdm bar; a function of the fraction done.
_Progress = Union[None, bool, Callable[[float], object]]

def boundary(
    n: SupportsIndex,
    limit_percent: _Real,
    odds_percent: _Real,
    weights: Optional[_Weights] = None,
    *,
    progress: _Progress = None,
) -> npt.NDArray[np.float64]: ...
def boundaries(
    params: Iterable[_Params],
    workers: Optional[SupportsIndex] = None,
    *,
    progress: _Progress = None,
) -> List[npt.NDArray[np.float64]]: ...
def plan(
    n: SupportsIndex,
    limit_percent: _Real,
    odds_percent: _Real,
    weights: Optional[_Weights] = None,
    *,
    sample_size: Optional[SupportsIndex] = None,
    k: Optional[Union[Sequence[SupportsIndex], npt.NDArray[np.integer[Any]]]] = None,
    k_grid: Optional[SupportsIndex] = None,
    workers: Optional[SupportsIndex] = None,
    progress: _Progress = None,
) -> npt.NDArray[np.void]: ...
