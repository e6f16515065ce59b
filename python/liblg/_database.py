"""Opening databases, and the count of their holders.

The library shares one open database among all who open the same path, and
one close closes it for all; the package counts its holders per database so
that a database closes when the last of them closes it.
"""
import contextlib
import difflib
import os
import threading

from . import _liblg
from ._access import Access
from ._errors import Error, call

# Open databases by library id: [holders, mode of the first open, Access].
_holders = {}
_holders_lock = threading.Lock()


def _hold(ident, path, mode):
    """One more holder of database ident; an "r+" holder of one held "r" is refused."""
    with _holders_lock:
        held = _holders.get(ident)
        if held is None:
            held = _holders[ident] = [1, mode, Access()]
        elif mode == "r+" and held[1] == "r":
            # The library hands back the database already open, read-only.
            raise Error(f"database {path} is already open read-only here (mode \"r\"); "
                        "close it before opening it with \"r+\"")
        else:
            held[0] += 1
        return held[2]


def open(path, mode="r"):
    """Opens the database at path ("r" or "r+") and returns a Database."""
    if mode not in ("r", "r+"):
        raise Error(f'mode must be "r" or "r+", not {mode!r}')
    path = os.fspath(path)
    with _holders_lock:
        ident = call(_liblg.open, path, mode)
        if mode == "r" and not os.path.exists(path) and not call(_liblg.tables, ident) and ident not in _holders:
            # The library reads a database without a descriptor as the
            # default schema's, empty here: a mistyped path would read as
            # a database without records.
            call(_liblg.close, ident)
            raise Error(_no_database(path))
    access = _hold(ident, path, mode)
    return Database(ident, path, mode, access)


def _no_database(path):
    message = f"no database at {path}: no descriptor and no table files there"
    folder, name = os.path.split(path)
    try:
        entries = os.listdir(folder or ".")
    except OSError:
        return message + f" ({folder} can't be read)" if folder else message
    descriptors = sorted({e.split(".")[0] for e in entries if e.split(".")[0]})
    close = difflib.get_close_matches(name, descriptors, n=3)
    if close:
        message += "; did you mean " + " or ".join(repr(os.path.join(folder, c)) for c in close) + "?"
    return message


def read_view(path):
    """Reads a saved view (as lgdb writes one to a file) and returns it as a View of its database,
    which is opened for writing as the library reads such a view; close it with view.database.close()."""
    from ._relation import View
    path = os.fspath(path)
    with _holders_lock:
        ident, table = call(_liblg.read_view, path)
    writable = call(_liblg.is_writable, ident)
    mode = "r+" if writable else "r"
    access = _hold(ident, path, mode)
    return View(Database(ident, call(_liblg.database_name, ident), mode, access), table)


class Database:
    """An open database; a context manager that closes it on leaving."""

    def __init__(self, ident, path, mode, access):
        self._id = ident
        self.path = path
        self.mode = mode
        self._access = access
        self._closed = False

    def _check(self):
        if self._closed:
            raise Error(f"database {self.path} is closed")
        return self._id

    @property
    def closed(self):
        return self._closed

    def close(self):
        """Lets go of this holder; the last holder's close closes the database."""
        if self._closed:
            return
        self._closed = True
        with _holders_lock:
            held = _holders[self._id]
            held[0] -= 1
            if held[0] == 0:
                del _holders[self._id]
                # Waits for the calls other threads are making on it.
                with self._access.alone():
                    call(_liblg.close, self._id)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    @contextlib.contextmanager
    def _shared(self):
        # Checked once the database is shared: a close waits for those
        # sharing it, and those after it see it closed.
        with self._access.shared():
            self._check()
            yield

    @property
    def tables(self):
        """The names of the tables that have records (their files along the table path are not
        empty), in name order."""
        with self._shared():
            names = call(_liblg.tables, self._id)
            return [n for n in names if call(_liblg.record_count, self._id, call(_liblg.lookup, self._id, n)) > 0]

    def table(self, name):
        """The table (or a view saved beside the database) called name; KeyError when there is none."""
        from ._relation import Table
        with self._shared():
            number = call(_liblg.lookup, self._id, name)
            if number < 0:
                known = call(_liblg.schema_tables, self._id)
                message = call(_liblg.missing_table_message, self._id, name) or f"no table {name}"
                message += f" in database {self.path}"
                close = difflib.get_close_matches(name, known, n=3)
                if close:
                    message += "; did you mean " + " or ".join(f"'{c}'" for c in close) + "?"
                raise KeyError(message)
        return Table(self, number, name)

    __getitem__ = table

    def __contains__(self, name):
        with self._shared():
            return call(_liblg.lookup, self._id, name) >= 0

    def process(self, script):
        """Runs a processing script (a list of lines, or one text of lines) from the database, as
        lgdb process does; its last view, or a Table when the script ends on one."""
        from ._relation import relation_of
        lines = script.splitlines() if isinstance(script, str) else list(script)
        with self._shared(), self._access.views:
            number = call(_liblg.process, self._id, -1, lines)
        return relation_of(self, number)

    def __repr__(self):
        state = "closed" if self._closed else self.mode
        return f"<liblg.Database {self.path!r} ({state})>"
