from typing import Any, Dict, List, Optional, Tuple

import numpy as np
import numpy.typing as npt

def boundary(
    n: int,
    limit_percent: float,
    odds_percent: float,
    weights: Optional[npt.NDArray[np.float64]],
) -> npt.NDArray[np.float64]: ...
def check_boundary_inputs(
    n: int,
    limit_percent: float,
    odds_percent: float,
    weights: Optional[npt.NDArray[np.float64]],
) -> None: ...

class StandardFpEnvironment:
    def __init__(self) -> None: ...
    def __enter__(self) -> "StandardFpEnvironment": ...
    def __exit__(self, *args: object) -> bool: ...
def plan(
    n: int,
    limit_percent: float,
    odds_percent: float,
    weights: Optional[npt.NDArray[np.float64]],
    sample_size: Optional[int],
    k: Optional[npt.NDArray[np.int64]],
    k_grid: Optional[int],
    workers: int,
) -> npt.NDArray[np.void]: ...
def plan_with_boundary(
    n: int,
    limit_percent: float,
    odds_percent: float,
    weights: Optional[npt.NDArray[np.float64]],
    sample_size: Optional[int],
    k: Optional[npt.NDArray[np.int64]],
    k_grid: Optional[int],
    workers: int,
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.void]]: ...
def prior(
    n: int,
    limit_percent: float,
    method: str,
    parameters: List[float],
) -> Tuple[Optional[npt.NDArray[np.float64]], Dict[str, Any]]: ...
