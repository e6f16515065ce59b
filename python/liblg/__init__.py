"""liblg databases in Python: tables and views as records, numpy arrays and pandas frames.

    import liblg
    with liblg.open("examples/demo/demo") as db:
        origins = db["origin"].where("mb > 4").to_pandas()
    names = liblg.region_name(liblg.region_number(origins.lat, origins.lon))

Every read, operator and append is made by the library's own calls (lg/db.h)
through the compiled module _liblg, and so is every value of the seismological
helpers (liblg.seismo, over lg/host.h).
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
