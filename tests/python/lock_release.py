"""Whether a call of ornivel lets other threads run Python code while it computes.

The call runs in the main thread with a progress function that runs no Python
code (list.append), so that reporting gives no other thread a turn. Another
thread waits until a report has come, then until one more has come: it has
run while the computation was under way. It then interrupts the call as
Ctrl-C would, so that the test need not wait for the end. Were the
interpreter lock held during the computation, the other thread would get its
first look once the call had returned, and no report would come after it.
"""

import signal
import threading
import time


def other_thread_ran_during(call):
    """call(progress) starts a computation of a minute or more in this, the main thread;
    True if another thread saw its reports come while it ran."""
    assert threading.current_thread() is threading.main_thread()
    reports = []
    returned = threading.Event()
    seen = {}
    main = threading.main_thread().ident

    def watch_the_reports():
        while not reports and not returned.is_set():
            time.sleep(0.001)
        first_look = len(reports)
        while len(reports) == first_look and not returned.is_set():
            time.sleep(0.001)
        if len(reports) > first_look:
            seen["a report after the first look"] = True
            signal.pthread_kill(main, signal.SIGINT)

    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    other = threading.Thread(target=watch_the_reports)
    other.start()
    try:
        call(reports.append)
    except KeyboardInterrupt:
        pass
    finally:
        returned.set()
        other.join()
        signal.signal(signal.SIGINT, previous)
    return bool(seen)
