"""The progress argument of boundary, boundaries and plan."""

import contextlib


def _tqdm_bar():
    try:
        import tqdm
    except ImportError:
        raise ImportError(
            "progress=True draws a bar with tqdm, which is not installed (Debian: apt install "
            "python3-tqdm); pass progress=a function of the fraction done to follow the work "
            "without it") from None
    return tqdm.tqdm(total=100, unit="%", leave=False,
                     bar_format="{l_bar}{bar}| {elapsed} elapsed, {remaining} left")


@contextlib.contextmanager
def reporter(progress):
    """Yields None or a function of the fraction done for progress (None or False: none;
    True: a tqdm bar, closed at the end; a callable: itself)."""
    if progress is None or progress is False:
        yield None
        return
    if progress is True:
        bar = _tqdm_bar()

        def report(fraction):
            shown = round(100.0 * fraction, 1)
            if shown > bar.n:
                bar.update(shown - bar.n)

        try:
            yield report
            report(1.0)
        finally:
            bar.close()
        return
    if not callable(progress):
        raise TypeError("progress: expected True, False, None or a function of the fraction "
                        f"done; got {type(progress).__name__} {progress!r}")
    yield progress
