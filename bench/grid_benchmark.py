"""The grid on Dask (not a test): a table of boundaries on a LocalCluster of
one worker process per core against a cluster of one worker process, and
the engine's cost per task.

    PYTHONPATH=build/x86-64/python/package /usr/bin/python3 bench/grid_benchmark.py
    ... bench/grid_benchmark.py --small      # 100 at N = 10^4 and 10 at N = 10^5

Cases: 500 boundaries at N = 10^4 (20 limits x 25 odds) and 50 at
N = 10^5 (5 limits x 10 odds), uniform prior. For each: the time of the
grid in this process on one thread (the computation alone) and on one
thread per core (what the machine gives at the time, as other work on it
takes its share), on a cluster of
one single-threaded worker process, and on a cluster of one single-threaded
worker process per core; the speed-up of the last over the second; and
that all three tables hold the same bits. The cost per task is measured on
a grid of 2,000 one-item boundaries, whose computation takes microseconds:
the cluster's time divided by the number of tasks; and, for the engine
alone, on 2,000 tasks that do nothing. (Rows that take little time go to
the cluster a few to a task.)
"""

import argparse
import os
import sys
import time

import numpy as np

import distributed
import ornivel


def processors():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def table_bits(frame):
    return [(row.n, row.limit_percent, row.odds_percent,
             np.asarray(row.step_starts).tolist(),
             np.asarray(row.step_values).view(np.uint64).tolist())
            for row in frame.itertuples(index=False)]


def timed(call):
    start = time.perf_counter()
    result = call()
    return time.perf_counter() - start, result


def cluster(workers):
    return distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                    host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                    worker_dashboard_address="127.0.0.1:0")


def run_case(name, lists, clusters):
    print(f"{name}: {len(lists[0]) * len(lists[1]) * len(lists[2])} boundaries", flush=True)
    serial_time, serial = timed(lambda: ornivel.grid(*lists, workers=1))
    print(f"  this process, one thread      {serial_time:8.2f} s", flush=True)
    threads_time, threaded = timed(lambda: ornivel.grid(*lists))
    print(f"  this process, {processors()} threads    {threads_time:8.2f} s   speed-up "
          f"{serial_time / threads_time:.2f}: what the machine gives now", flush=True)
    if table_bits(threaded) != table_bits(serial):
        sys.exit("the threads' table differs from the serial one")
    times = {}
    for label, client in clusters.items():
        times[label], frame = timed(lambda: ornivel.grid(*lists, client=client))
        same = table_bits(frame) == table_bits(serial)
        print(f"  cluster, {label:20s} {times[label]:8.2f} s   same bits: {same}", flush=True)
        if not same:
            sys.exit("the cluster's table differs from the serial one")
    one, every = times["1 worker"], times[f"{processors()} workers"]
    print(f"  speed-up {one / every:.2f} on {processors()} workers "
          f"({one / every / processors():.2f} x the core count); one worker's time over "
          f"this process's: {one / serial_time:.3f}", flush=True)


def no_op(value):
    return value


def task_cost(clusters):
    count = 2000
    print(f"the engine's cost per task: {count} tasks that do nothing", flush=True)
    for label, client in clusters.items():
        client.gather(client.map(no_op, range(100), pure=False))  # warm
        elapsed, _ = timed(lambda: client.gather(client.map(no_op, range(count), pure=False)))
        print(f"  cluster, {label:20s} {elapsed:6.2f} s: {elapsed / count * 1e3:.2f} ms per "
              "task", flush=True)
    lists = ([1], list(np.linspace(0.0, 99.0, 40)), list(np.linspace(1.0, 100.0, 50)))
    serial_time, _ = timed(lambda: ornivel.grid(*lists, workers=1))
    print(f"the grid's cost per row: {count} one-item boundaries, {serial_time / count * 1e6:.0f} "
          "us each in this process", flush=True)
    for label, client in clusters.items():
        ornivel.grid(*lists, client=client)  # warm: imports on the workers
        elapsed, _ = timed(lambda: ornivel.grid(*lists, client=client))
        print(f"  cluster, {label:20s} {elapsed:6.2f} s: {elapsed / count * 1e3:.2f} ms per "
              "row", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--small", action="store_true",
                        help="a tenth of the boundaries, for a quick look")
    arguments = parser.parse_args()
    every = processors()
    with cluster(1) as single, cluster(every) as full, \
            distributed.Client(single) as one, distributed.Client(full) as many:
        many.wait_for_workers(every)
        clusters = {"1 worker": one, f"{every} workers": many}
        task_cost(clusters)
        limits = list(np.linspace(1.0, 20.0, 10 if arguments.small else 20))
        odds = list(np.linspace(1.0, 100.0, 10 if arguments.small else 25))
        run_case("N = 10^4", ([10_000], limits, odds), clusters)
        run_case("N = 10^5", ([100_000], [1.0, 2.8, 5.0, 10.0, 20.0][:1 if arguments.small else 5],
                              list(np.linspace(5.0, 95.0, 10))), clusters)


if __name__ == "__main__":
    main()
