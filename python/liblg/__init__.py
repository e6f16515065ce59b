"""liblg databases in Python: tables and views as records, numpy arrays and pandas frames.

    import liblg
    with liblg.open("examples/demo/demo") as db:
        origins = db["origin"].where("mb > 4").to_pandas()
    names = liblg.region_name(liblg.region_number(origins.lat, origins.lon))

Every read, operator and append is made by the library's own calls (lg/db.h)
through the compiled module _liblg, and so is every value of the seismological
helpers (liblg.seismo, over lg/host.h).

Threads: everything here may be called from several Python threads at once.
Reads, expressions and the operators of one database run together (the long
ones without the GIL); the package makes one thread at a time create or free
a database's views, and an append or a close waits for the calls under way on
that database and holds the others off until it is done, as the library
requires.
"""
from . import _liblg
from ._database import Database, open, read_view
from ._errors import ConflictError, Error, LibraryWarning
from ._relation import Field, Record, Relation, Table, View
from .seismo import (azimuth, distance, distance_azimuth, region_name, region_number, seismic_region_name,
                     seismic_region_number, slowness, str2epoch, strtime, travel_time)

__all__ = ["ConflictError", "Database", "Error", "Field", "LibraryWarning", "Record", "Relation", "Table", "View",
           "azimuth", "distance", "distance_azimuth", "open", "read_view", "region_name", "region_number",
           "seismic_region_name", "seismic_region_number", "slowness", "str2epoch", "strtime", "travel_time",
           "version"]


def version():
    return _liblg.version()
