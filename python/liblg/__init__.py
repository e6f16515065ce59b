"""Reading liblg databases from Python.

    import liblg
    with liblg.open("examples/demo/demo") as db:
        origins = db["origin"].to_pandas()

Every read is made by the library's own calls (lg/db.h) through the compiled
module _liblg.  The library shares one open database among all who open the
same path, and one close closes it for all; this package counts its holders
per database so that a database closes when the last of them closes it.
"""
import difflib
import threading

from . import _liblg

__all__ = ["Error", "Database", "Table", "Record", "Field", "open", "version"]

INTEGER, REAL, TIME, YEARDAY, STRING = 2, 3, 4, 5, 6
_TYPE_NAMES = {1: "Boolean", 2: "Integer", 3: "Real", 4: "Time", 5: "YearDay", 6: "String", 8: "Link",
               136: "Waveform", 137: "Response"}


class Error(Exception):
    """A failure of the library, with the messages it registered."""


def _call(function, *args):
    try:
        return function(*args)
    except _liblg.LibraryError as e:
        raise Error(str(e)) from None


def version():
    return _liblg.version()


# Open databases by library id: [holders, mode of the first open].
_holders = {}
_holders_lock = threading.Lock()


def open(path, mode="r"):
    """Opens the database at path ("r" or "r+") and returns a Database."""
    if mode not in ("r", "r+"):
        raise Error(f'mode must be "r" or "r+", not {mode!r}')
    with _holders_lock:
        ident = _call(_liblg.open, str(path), mode)
        held = _holders.get(ident)
        if held is None:
            _holders[ident] = [1, mode]
        elif mode == "r+" and held[1] == "r":
            # The library hands back the database already open, read-only.
            raise Error(f"database {path} is already open read-only here (mode \"r\"); "
                        "close it before opening it with \"r+\"")
        else:
            held[0] += 1
    return Database(ident, str(path), mode)


class Database:
    """An open database; a context manager that closes it on leaving."""

    def __init__(self, ident, path, mode):
        self._id = ident
        self.path = path
        self.mode = mode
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
                _call(_liblg.close, self._id)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    @property
    def tables(self):
        """The names of the tables whose files exist, in name order."""
        return _call(_liblg.tables, self._check())

    def table(self, name):
        ident = self._check()
        if not _call(_liblg.has_table, ident, name):
            known = _call(_liblg.schema_tables, ident)
            message = _call(_liblg.missing_table_message, ident, name) or f"no table {name}"
            message += f" in database {self.path}"
            close = difflib.get_close_matches(name, known, n=3)
            if close:
                message += "; did you mean " + " or ".join(f"'{c}'" for c in close) + "?"
            raise KeyError(message)
        return Table(self, name)

    __getitem__ = table

    def __contains__(self, name):
        return _call(_liblg.has_table, self._check(), name)

    def __repr__(self):
        state = "closed" if self._closed else self.mode
        return f"<liblg.Database {self.path!r} ({state})>"


class Field:
    """What the schema says of one field of a table."""

    __slots__ = ("name", "type", "width", "null", "units", "description", "type_code")

    def __init__(self, name, type_code, width, null, units, description):
        self.name = name
        self.type_code = type_code
        self.type = _TYPE_NAMES.get(type_code, str(type_code))
        self.width = width
        self.null = null
        self.units = units
        self.description = description

    def __repr__(self):
        return f"<liblg.Field {self.name} {self.type}({self.width}) null={self.null!r}>"


class Record:
    """One record: its fields by attribute (r.sta) or item (r["sta"]); a null field is None."""

    def __init__(self, names, values, number):
        object.__setattr__(self, "_values", dict(zip(names, values)))
        object.__setattr__(self, "record", number)

    def __getitem__(self, name):
        return self._values[name]

    def __getattr__(self, name):
        try:
            return self._values[name]
        except KeyError:
            raise AttributeError(name) from None

    def __setattr__(self, name, value):
        raise AttributeError("records are read-only")

    def keys(self):
        return self._values.keys()

    def as_dict(self):
        return dict(self._values)

    def __repr__(self):
        return f"<liblg.Record #{self.record} {self._values!r}>"


class Table:
    """A table of an open database."""

    def __init__(self, database, name):
        self.database = database
        self.name = name

    def _id(self):
        return self.database._check()

    def __len__(self):
        # Counted anew each time: appends by other processes are seen.
        return _call(_liblg.record_count, self._id(), self.name)

    @property
    def fields(self):
        return [Field(*f) for f in _call(_liblg.fields, self._id(), self.name)]

    @property
    def field_names(self):
        return _call(_liblg.field_names, self._id(), self.name)

    def __getitem__(self, n):
        count = len(self)
        if n < 0:
            n += count
        if not 0 <= n < count:
            raise IndexError(f"record {n} is not in table {self.name} of {count} records")
        return self._record(n)

    def _record(self, n, nulls=None):
        ident = self._id()
        values = _call(_liblg.record, ident, self.name, n, nulls == "keep")
        return Record(_call(_liblg.field_names, ident, self.name), values, n)

    def __iter__(self):
        for n in range(len(self)):
            yield self._record(n)

    def _columns(self, fields, nulls):
        if nulls not in (None, "keep"):
            raise ValueError(f'nulls must be None or "keep", not {nulls!r}')
        ident = self._id()
        names = list(fields) if fields is not None else _call(_liblg.field_names, ident, self.name)
        try:
            return _call(_liblg.columns, ident, self.name, names, nulls == "keep")
        except KeyError as e:
            raise KeyError(f"{e.args[0]} {self.name}") from None

    def to_numpy(self, fields=None, nulls=None):
        """A dict of arrays by field name: int64 for integers and year-days (numpy.ma masked
        where null), float64 for reals and times (NaN where null), str objects for texts
        (None where null).  nulls="keep" gives the stored values instead."""
        import numpy as np
        out = {}
        for name, type_code, values, mask in self._columns(fields, nulls):
            if type_code in (INTEGER, YEARDAY):
                out[name] = values if nulls == "keep" else np.ma.masked_array(values, mask=mask)
            elif type_code in (REAL, TIME):
                out[name] = values
            else:
                out[name] = np.array(values, dtype=object)
        return out

    def to_pandas(self, fields=None, nulls=None):
        """A DataFrame, one column per field: integers and year-days as "Int64" (NA where
        null), reals and times float64 (NaN where null), texts as objects (None where
        null).  nulls="keep" gives the stored values instead, integers as int64."""
        import pandas as pd
        columns = {}
        for name, type_code, values, mask in self._columns(fields, nulls):
            if type_code in (INTEGER, YEARDAY):
                if nulls == "keep":
                    columns[name] = pd.Series(values, dtype="int64")
                else:
                    columns[name] = pd.Series(pd.arrays.IntegerArray(values, mask.copy()))
            elif type_code in (REAL, TIME):
                columns[name] = pd.Series(values, dtype="float64")
            else:
                columns[name] = pd.Series(values, dtype=object)
        return pd.DataFrame(columns)

    def __repr__(self):
        return f"<liblg.Table {self.name} of {self.database.path!r}>"
