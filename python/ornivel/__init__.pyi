from typing import Any, Callable, Iterable, Iterator, List, Optional, Sequence, SupportsIndex, Tuple, Union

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

class DegeneratePriorWarning(UserWarning): ...

class Plan:
    n: int
    limit_percent: float
    odds_percent: float
    split_count: int
    sample_size: int
    weights: Optional[npt.NDArray[np.float64]]
    table: npt.NDArray[np.void]
    def __init__(
        self,
        n: int,
        limit_percent: float,
        odds_percent: float,
        split_count: int,
        sample_size: int,
        weights: Optional[npt.NDArray[np.float64]],
        table: npt.NDArray[np.void],
    ) -> None: ...
    def __getitem__(self, key: Any) -> Any: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[np.void]: ...
    def __array__(self, dtype: Any = ..., copy: Any = ...) -> npt.NDArray[Any]: ...
    @property
    def prior(self) -> str: ...
    def summary(self) -> str: ...
    def to_pandas(self) -> Any: ...
    def plot(self, ax: Any = ...) -> Tuple[Any, Any]: ...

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
) -> Plan: ...
