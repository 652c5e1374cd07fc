"""A solver for large, sparse, smooth nonlinear optimisation problems."""

from velkin._velkin import __version__

__all__ = ["__version__"]
