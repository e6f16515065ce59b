"""Who may use an open database at once.

The library lets many threads read one database together, but one thread at
a time make or free its views, no thread read a table while another appends
to it, and nobody use a database being closed.  Access keeps those rules for
the package: reads and view-making share the database (view-making also
takes the views lock), appends and closing have it alone.
"""
import contextlib
import threading


class Access:
    def __init__(self):
        self._state = threading.Condition()
        self._sharing = 0
        self._alone = False
        self.views = threading.RLock()
        # Views let go of by the garbage collector, freed under the views
        # lock by the next thread that makes or frees one.
        self.unused_views = []

    @contextlib.contextmanager
    def shared(self):
        with self._state:
            while self._alone:
                self._state.wait()
            self._sharing += 1
        try:
            yield
        finally:
            with self._state:
                self._sharing -= 1
                self._state.notify_all()

    @contextlib.contextmanager
    def alone(self):
        with self._state:
            while self._alone or self._sharing:
                self._state.wait()
            self._alone = True
        try:
            yield
        finally:
            with self._state:
                self._alone = False
                self._state.notify_all()
