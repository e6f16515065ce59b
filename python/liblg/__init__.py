"""liblg databases in Python: tables and views as records, numpy arrays and pandas frames.

    import liblg
    with liblg.open("examples/demo/demo") as db:
        origins = db["origin"].where("mb > 4").to_pandas()

Every read, operator and append is made by the library's own calls (lg/db.h)
through the compiled module _liblg.
"""
from . import _liblg
from ._database import Database, open, read_view
from ._errors import ConflictError, Error, LibraryWarning
from ._relation import Field, Record, Relation, Table, View

__all__ = ["ConflictError", "Database", "Error", "Field", "LibraryWarning", "Record", "Relation", "Table", "View", "open",
           "read_view", "version"]


def version():
    return _liblg.version()
