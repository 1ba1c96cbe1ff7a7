"""python3 -m ornivel grid FILE -o OUT [--scheduler ADDRESS]: a table of
boundaries and plan characteristics from a grid file."""

import argparse
import sys

from . import _grid_file

DESCRIPTION = """\
Computes every row of the grid a grid file describes and writes the table to
OUT, a row at a time as the tasks finish, with a progress line on standard
error. If OUT holds rows of an earlier run of the same layout, only the rows it
lacks are computed; once all are there, OUT is rewritten in input order.
"""

SPEC_HELP = """\
grid file (TOML, or JSON when the name ends in .json), for example:
  populations = [1000, 10000]
  limit_percents = [1, 2.8, 5]
  odds_percents = [5, 10]
  priors = ["uniform", "sample:2,120"]   # optional; a prior statement as --prior
                                         # takes it, or { name = "...", weights = [...] }
  k_grid = 101                  # optional: the plan's characteristics
  sample_size = 500             # optional, with k_grid
  full_boundary = false         # optional: every value, not only the steps
or, for a table of rows, rows = [[250, 2.8, 5], {n = 10, limit_percent = 20, odds_percent = 5}].

exit status: 0 done (rows with bad inputs hold their error); 2 a bad layout or
an OUT of another grid; 1 OUT cannot be written; 130 interrupted (run the
same command again to go on).
"""


def _parser():
    parser = argparse.ArgumentParser(prog="python3 -m ornivel",
                                     description="Ornivel's Python package from the command line.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    grid = commands.add_parser("grid", help="a table of boundaries (and plans) from a grid file",
                               description=DESCRIPTION, epilog=SPEC_HELP,
                               formatter_class=argparse.RawDescriptionHelpFormatter)
    grid.add_argument("layout", metavar="FILE", help="the grid: a TOML or JSON file")
    grid.add_argument("-o", "--output", metavar="OUT", required=True,
                      help="the table: CSV (.csv) or JSON lines (.jsonl)")
    grid.add_argument("-f", "--format", choices=sorted(_grid_file.FORMATS),
                      help="the table's format when OUT's name does not tell it")
    grid.add_argument("--scheduler", metavar="ADDRESS",
                      help="run the rows as tasks on the Dask cluster of this scheduler "
                           "(tcp://HOST:8786); without it, on this machine's threads")
    grid.add_argument("-j", "--workers", type=int, metavar="COUNT",
                      help="without --scheduler, the number of threads (default: one per "
                           "processor)")
    return parser


def main(argv=None):
    parser = _parser()
    arguments = parser.parse_args(argv)
    if arguments.scheduler is not None and arguments.workers is not None:
        parser.error("--workers counts this machine's threads; with --scheduler the cluster's "
                     "workers run the tasks")
    if arguments.workers is not None and arguments.workers < 1:
        parser.error(f"--workers: expected at least 1 thread; got {arguments.workers}")
    try:
        layout = _grid_file.read_spec(arguments.layout)
    except _grid_file.SpecError as error:
        print(f"python3 -m ornivel grid: {arguments.layout}: {error}", file=sys.stderr)
        return 2
    try:
        refused = _grid_file.write_grid(layout, arguments.output, arguments.format,
                                        client=arguments.scheduler, workers=arguments.workers)
    except _grid_file.OutputError as error:
        print(f"python3 -m ornivel grid: {error}", file=sys.stderr)
        return error.status
    except ConnectionError as error:
        reason = str(error).removeprefix("client: ")
        print(f"python3 -m ornivel grid: --scheduler: {reason}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print(f"\npython3 -m ornivel grid: interrupted; the rows finished so far are in "
              f"{arguments.output}, and the same command goes on from there", file=sys.stderr)
        return 130
    if refused:
        print(f"python3 -m ornivel grid: {refused} rows refused for bad inputs: see their error "
              f"and message in {arguments.output}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
