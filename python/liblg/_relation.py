"""Tables and views: one interface for both, their records, columns and operators."""
from . import _liblg
from ._errors import Error, call

BOOLEAN, INTEGER, REAL, TIME, YEARDAY, STRING = 1, 2, 3, 4, 5, 6
_TYPE_NAMES = {1: "Boolean", 2: "Integer", 3: "Real", 4: "Time", 5: "YearDay", 6: "String", 8: "Link",
               136: "Waveform", 137: "Response"}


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


def _names(items):
    """Keys or fields as a list: a list as it is, a text split at blanks as lgdb takes them."""
    if items is None:
        return []
    if isinstance(items, str):
        return items.split()
    return list(items)


def _yearday_dates(values, mask):
    import numpy as np
    years = values // 1000
    days = values % 1000
    ok = ~mask & (years > 0) & (days >= 1) & (days <= 366)
    starts = (np.where(ok, years, 1970) - 1970).astype("datetime64[Y]")
    dates = starts.astype("datetime64[D]") + np.where(ok, days - 1, 0).astype("timedelta64[D]")
    return np.where(ok, dates, np.datetime64("NaT"))


class Relation:
    """What tables and views share: counting, fields, records, columns, operators."""

    def __init__(self, database, number):
        self.database = database
        self._number = number

    def _ptr(self):
        return self.database._check(), self._number

    def _shared(self):
        return self.database._shared()

    @property
    def name(self):
        with self._shared():
            return call(_liblg.name, *self._ptr())

    def __len__(self):
        # Counted anew each time: appends by other processes are seen.
        with self._shared():
            return call(_liblg.record_count, *self._ptr())

    @property
    def fields(self):
        with self._shared():
            return [Field(*f) for f in call(_liblg.fields, *self._ptr())]

    @property
    def field_names(self):
        """The names the fields are read by; in a view, a field several of its tables hold apart from
        the keys joining them is TABLE.FIELD for each."""
        with self._shared():
            return call(_liblg.field_names, *self._ptr())

    @property
    def keys(self):
        """(primary key, alternate key), each a list of field names."""
        with self._shared():
            primary, alternate = call(_liblg.keys, *self._ptr())
        return primary, alternate

    def __getitem__(self, n):
        count = len(self)
        if n < 0:
            n += count
        if not 0 <= n < count:
            raise IndexError(f"record {n} is not in {self.name} of {count} records")
        return self._record(n)

    def _record(self, n, nulls=None):
        with self._shared():
            ident, number = self._ptr()
            values = call(_liblg.record, ident, number, n, nulls == "keep")
            names = call(_liblg.field_names, ident, number)
        return Record(names, values, n)

    def __iter__(self):
        for n in range(len(self)):
            yield self._record(n)

    def eval(self, expression, record=None):
        """The expression's value on record `record`, or on every record as an array (texts as a
        list) when record is None."""
        with self._shared():
            if record is not None:
                return call(_liblg.eval_one, *self._ptr(), expression, record)
            type_code, values = call(_liblg.eval_all, *self._ptr(), expression)
        if type_code == BOOLEAN:
            return values.astype(bool)
        return values

    # Reading columns.

    def _columns(self, fields, nulls):
        if nulls not in (None, "keep"):
            raise ValueError(f'nulls must be None or "keep", not {nulls!r}')
        with self._shared():
            ident, number = self._ptr()
            names = _names(fields) if fields is not None else call(_liblg.field_names, ident, number)
            try:
                return call(_liblg.columns, ident, number, names, nulls == "keep")
            except KeyError as e:
                raise KeyError(e.args[0]) from None

    @staticmethod
    def _check_times(times):
        if times not in (None, "datetime"):
            raise ValueError(f'times must be None or "datetime", not {times!r}')

    def to_numpy(self, fields=None, nulls=None, times=None):
        """A dict of arrays by field name: int64 for integers and year-days (numpy.ma masked
        where null), float64 for reals and times (NaN where null), str objects for texts
        (None where null).  nulls="keep" gives the stored values instead.  times="datetime"
        gives times as datetime64[ns] and year-days as datetime64[D] (NaT where null)."""
        import numpy as np
        self._check_times(times)
        out = {}
        for name, type_code, values, mask in self._columns(fields, nulls):
            if times and type_code == TIME:
                out[name] = _epoch_datetimes(values, mask)
            elif times and type_code == YEARDAY:
                out[name] = _yearday_dates(values, mask)
            elif type_code in (INTEGER, YEARDAY):
                out[name] = values if nulls == "keep" else np.ma.masked_array(values, mask=mask)
            elif type_code in (REAL, TIME):
                out[name] = values
            else:
                out[name] = values
        return out

    def to_pandas(self, fields=None, nulls=None, times=None):
        """A DataFrame, one column per field: integers and year-days as "Int64" (NA where
        null), reals and times float64 (NaN where null), texts as objects (None where
        null).  nulls="keep" gives the stored values instead, integers as int64.
        times="datetime" gives times as datetime64[ns, UTC] and year-days as dates
        (datetime64, NaT where null)."""
        import pandas as pd
        self._check_times(times)
        columns = {}
        for name, type_code, values, mask in self._columns(fields, nulls):
            if times and type_code == TIME:
                columns[name] = pd.Series(_epoch_datetimes(values, mask)).dt.tz_localize("UTC")
            elif times and type_code == YEARDAY:
                columns[name] = pd.Series(_yearday_dates(values, mask).astype("datetime64[ns]"))
            elif type_code in (INTEGER, YEARDAY):
                if nulls == "keep":
                    columns[name] = pd.Series(values, dtype="int64")
                else:
                    columns[name] = pd.Series(pd.arrays.IntegerArray(values, mask.copy()))
            elif type_code in (REAL, TIME):
                columns[name] = pd.Series(values, dtype="float64")
            else:
                columns[name] = pd.Series(values, dtype=object)
        # The arrays are this call's own: the frame takes them as they are, not copied into blocks.
        return pd.DataFrame(columns, copy=False)

    # Operators: each gives a View.

    def _made(self, function, *args, keep=None):
        with self._shared(), self.database._access.views:
            _free_unused(self.database)
            result = call(function, *self._ptr(), *args)
        if isinstance(result, tuple):
            number, left_keys, right_keys = result
            view = View(self.database, number, keep)
            view.join_keys = list(zip(left_keys, right_keys))
            return view
        return View(self.database, result, keep)

    def where(self, expression):
        """The records for which expression is true, in their order."""
        return self._made(_liblg.subset, expression)

    subset = where

    def sort(self, keys=None, reverse=False, unique=False):
        """The records in the order of keys (a list, or a text of names; none: the primary key);
        unique keeps the first record of each key value."""
        names = _names(keys)
        if not names:
            names = self.keys[0]
        return self._made(_liblg.sort, names, bool(reverse), bool(unique))

    def _other(self, other):
        if isinstance(other, str):
            other = self.database.table(other)
        if not isinstance(other, Relation):
            raise TypeError(f"join takes a table name, a Table or a View, not {type(other).__name__}")
        if other.database._check() != self.database._check():
            raise Error("a join pairs tables of one database")
        return other

    def join(self, other, outer=False, keys=None):
        """This relation's records paired with other's (a table name, Table or View) on keys
        ("a" or "a#b" each, a this side's field; none: the keys the schema gives the two).
        outer keeps the records that have no partner, beside other's null record.  The view's
        .join_keys are the pairs of keys used."""
        other = self._other(other)
        return self._made(_liblg.join, other._number, _names(keys), bool(outer))

    def nojoin(self, other, keys=None):
        """The records of this relation that a join with other pairs with nothing."""
        other = self._other(other)
        return self._made(_liblg.nojoin, other._number, _names(keys))

    def group(self, fields):
        """One record per run of consecutive records equal in fields (sort by them first), holding
        those fields, a bundle of the run and its count (`count`)."""
        return self._made(_liblg.group, _names(fields), keep=self)

    def process(self, script):
        """Runs a processing script (lines, or one text of lines) from this relation; its last view."""
        lines = script.splitlines() if isinstance(script, str) else list(script)
        with self._shared(), self.database._access.views:
            _free_unused(self.database)
            number = call(_liblg.process, *self._ptr(), lines)
        return relation_of(self.database, number, keep=self)

    def save(self, path):
        """Writes the view to the file at path as lgdb writes one: lgdb show - < path reads it, and so
        does liblg.read_view.  Beside the database as DATABASE.NAME, lgdb finds it as a table."""
        import os
        with self._shared():
            call(_liblg.write_view, *self._ptr(), os.fspath(path))


def _epoch_datetimes(values, mask):
    import numpy as np
    out = np.full(values.shape, np.datetime64("NaT"), dtype="datetime64[ns]")
    ok = ~mask & np.isfinite(values)
    # To the microsecond: nanoseconds of a time near 1.7e9 s are below the
    # precision of its double, and would show as noise.
    out[ok] = (np.round(values[ok] * 1e6)).astype("int64").astype("datetime64[us]")
    return out


def _free_unused(database):
    """Frees the views the garbage collector let go of (the caller holds the views lock)."""
    unused = database._access.unused_views
    while unused:
        ident, number = unused.pop()
        if not database.closed:
            call(_liblg.free, ident, number)


class Table(Relation):
    """A table of an open database."""

    def __init__(self, database, number, name=None):
        super().__init__(database, number)
        self._name = name

    @property
    def name(self):
        return self._name if self._name is not None else super().name

    def append(self, records):
        """Adds a record (a dict), records (a list of dicts) or the rows of a DataFrame, each checked
        against the table's keys: a missing field, None or NaN is the field's null, and a null id is
        drawn as the library draws ids.  The record numbers added (a record repeating one already
        there gives that record's number).  A record whose key another record holds raises
        ConflictError naming it; the records before it stay added."""
        rows = _rows(records)
        with self.database._access.alone():
            return call(_liblg.append, *self._ptr(), rows)

    def __repr__(self):
        return f"<liblg.Table {self.name} of {self.database.path!r}>"


def _is_null(value):
    if value is None:
        return True
    try:
        import pandas as pd
        return bool(pd.isna(value)) if not isinstance(value, (str, bytes)) else False
    except (ImportError, TypeError, ValueError):
        return False


def _rows(records):
    """The records as lists of (field, value) pairs, nulls as None."""
    try:
        import pandas as pd
        if isinstance(records, pd.DataFrame):
            records = records.to_dict("records")
    except ImportError:
        pass
    if isinstance(records, dict):
        records = [records]
    rows = []
    for record in records:
        if not isinstance(record, dict):
            raise TypeError(f"a record is a dict of field values, not {type(record).__name__}")
        rows.append([(str(k), None if _is_null(v) else _plain(v)) for k, v in record.items()])
    return rows


def _plain(value):
    """A numpy scalar as the Python number it holds."""
    item = getattr(value, "item", None)
    return item() if callable(item) and not isinstance(value, (str, bytes)) else value


class View(Relation):
    """A view made by an operator, a script or read from a saved view; freed when no longer used."""

    def __init__(self, database, number, keep=None):
        super().__init__(database, number)
        # A grouped table's bundles point into the relation it was made
        # from, which must outlive it.
        self._keep = keep
        self.join_keys = []

    def __del__(self):
        database = getattr(self, "database", None)
        if database is not None and not database.closed:
            database._access.unused_views.append((database._id, self._number))

    def __repr__(self):
        try:
            detail = f"{self.name} of {self.database.path!r}"
        except Error:
            detail = "(its database is closed)"
        return f"<liblg.View {detail}>"


def relation_of(database, number, keep=None):
    """What a script ended on: a Table when it is one of the database's tables, else a View."""
    ident = database._check()
    if not call(_liblg.is_view, ident, number) and not call(_liblg.is_transient, ident, number):
        return Table(database, number)
    return View(database, number, keep)
