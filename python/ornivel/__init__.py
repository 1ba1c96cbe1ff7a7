"""Ornivel: sequential acceptance boundaries for sampling without replacement.

boundary(n, limit_percent, odds_percent, weights=None) computes one boundary;
boundaries(params, workers=None) computes many on several threads. The
results are bit for bit those of Ornivel's other front ends on x86-64.

  >>> import ornivel
  >>> ornivel.boundary(10, 20, 50)
  array([1., 1., 2., 2., 2., 3., 3., 3., 3., 3.])
"""

from ._boundary import boundaries, boundary

__version__ = "0.1.0"

__all__ = ["boundary", "boundaries", "__version__"]
