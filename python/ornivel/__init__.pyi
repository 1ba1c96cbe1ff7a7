from typing import Iterable, Optional, Sequence, SupportsIndex, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Real = Union[float, int, np.floating, np.integer]
_Weights = Union[Sequence[Union[_Real, bool]], npt.NDArray[Union[np.floating, np.integer, np.bool_]]]
_Params = Union[
    tuple[SupportsIndex, _Real, _Real],
    tuple[SupportsIndex, _Real, _Real, Optional[_Weights]],
]

def boundary(
    n: SupportsIndex,
    limit_percent: _Real,
    odds_percent: _Real,
    weights: Optional[_Weights] = None,
) -> npt.NDArray[np.float64]: ...
def boundaries(
    params: Iterable[_Params],
    workers: Optional[SupportsIndex] = None,
) -> list[npt.NDArray[np.float64]]: ...
