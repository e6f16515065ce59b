"""Seismological helpers over numpy arrays: travel times, slownesses, distances and azimuths,
Flinn-Engdahl regions, and times read from and written as text.

Each value is computed by the library's own call (lg/host.h).  The arguments broadcast against
each other as numpy's operators do (a scalar with an array, a column with a row); scalars alone give
a scalar.  Nulls are never numbers: pass NaN for a null number (to_numpy and to_pandas give NaN for a
null real or time; a masked array's masked values count as null too) and None for a null text.  A
null in gives NaN out (None for a text).
"""
import numpy as np

from . import _liblg
from ._errors import call

__all__ = ["azimuth", "distance", "distance_azimuth", "region_name", "region_number", "seismic_region_name",
           "seismic_region_number", "slowness", "str2epoch", "strtime", "travel_time"]


def _reals(values, what):
    """values as float64: masked values and None as NaN; texts and datetimes refused."""
    if isinstance(values, np.ma.MaskedArray):
        values = values.astype(np.float64).filled(np.nan)
    a = np.asarray(values)
    if a.dtype.kind in "USVMm":
        raise TypeError(f"{what} must be numbers, not {a.dtype}")
    return np.require(a, dtype=np.float64, requirements="A")


def _region_numbers(values, what):
    a = _reals(values, what)
    broken = np.isfinite(a) & (np.trunc(a) != a)
    if broken.any():
        raise ValueError(f"{what} must be whole numbers, not {a[broken].flat[0]!r}")
    return a


def _texts(values):
    """values as an array of objects (texts, None for null)."""
    return np.asarray(values, dtype=object)


def _apply(function, *arrays):
    """function over the arrays broadcast to one shape; a scalar when that shape is ()."""
    arrays = np.broadcast_arrays(*arrays)
    out = call(function, *arrays)
    if isinstance(out, tuple):
        return tuple(o[()] if o.ndim == 0 else o for o in out)
    return out[()] if out.ndim == 0 else out


def travel_time(phase, distance, depth):
    """Travel time in seconds of the phase from a source at depth (km) to a receiver at the surface at
    distance (degrees), in the IASP91 earth model without corrections.

    phase is a text or an array of texts, names as the library's phasetime takes them (exact, case
    sensitive): P, Pg, Pn, Pdiff, PKPab, PKPbc, PKPdf (PKIKP), PKiKP, PcP, pP, sP, PP, S, Sg, Sn, Sdiff,
    SKS, ScS, sS, SS; of several arrivals the earliest.  NaN where the phase has no arrival there, for
    a distance outside 0..180 or a depth outside 0..800, and for a null (NaN, None).  An unknown phase
    name raises liblg.Error with the library's message.
    """
    return _apply(_liblg.travel_times, _texts(phase), _reals(distance, "distance"), _reals(depth, "depth"))


def slowness(phase, distance, depth):
    """Slowness in seconds per degree of the phase's arrival that travel_time times (same phases,
    distance in degrees, depth in km, same NaN and errors)."""
    return _apply(_liblg.slownesses, _texts(phase), _reals(distance, "distance"), _reals(depth, "depth"))


def _great_circle(lat1, lon1, lat2, lon2, back):
    args = [_reals(v, name) for v, name in ((lat1, "lat1"), (lon1, "lon1"), (lat2, "lat2"), (lon2, "lon2"))]
    return _apply(lambda *a: _liblg.great_circle(*a, back), *args)


def distance(lat1, lon1, lat2, lon2):
    """Great-circle distance in degrees (0..180) between points 1 and 2 on a spherical earth, latitudes
    and longitudes in degrees."""
    return _great_circle(lat1, lon1, lat2, lon2, False)[0]


def azimuth(lat1, lon1, lat2, lon2):
    """Azimuth in degrees (from north, clockwise, in [0, 360)) at point 1 of the great circle to point
    2, latitudes and longitudes in degrees; 0 for coincident points."""
    return _great_circle(lat1, lon1, lat2, lon2, False)[1]


def distance_azimuth(lat1, lon1, lat2, lon2):
    """(distance, azimuth, back_azimuth) in degrees: distance and azimuth as distance() and azimuth()
    give them, and the back azimuth, the azimuth at point 2 towards point 1 (as at a station towards
    an event)."""
    return _great_circle(lat1, lon1, lat2, lon2, True)


def region_number(lat, lon):
    """Flinn-Engdahl geographic region number (1..757, 1995 revision) of the point at lat, lon in
    degrees, as float64 so that a null (NaN) gives NaN; -1, as the library gives it, for a latitude
    beyond +-90 or an infinite value.  Any longitude is first taken into (-180, 180]."""
    return _apply(_liblg.region_numbers, _reals(lat, "lat"), _reals(lon, "lon"))


def seismic_region_number(region_number):
    """Flinn-Engdahl seismic region number (1..50) of a geographic region number, as float64 so that
    NaN gives NaN; -1, as the library gives it, for a number outside 1..757."""
    return _apply(_liblg.seismic_region_numbers, _region_numbers(region_number, "region numbers"))


def region_name(number):
    """Name of a Flinn-Engdahl geographic region number, as published (object array of texts);
    None for NaN, and the empty text, as the library gives it, for a number outside 1..757."""
    return _apply(lambda a: _liblg.region_names(a, False), _region_numbers(number, "region numbers"))


def seismic_region_name(number):
    """Name of a Flinn-Engdahl seismic region number, as published (object array of texts); None for
    NaN, and the empty text, as the library gives it, for a number outside 1..50."""
    return _apply(lambda a: _liblg.region_names(a, True), _region_numbers(number, "seismic region numbers"))


def str2epoch(texts):
    """The times the texts name, in seconds since 1970-01-01 00:00:00 UTC (float64), read as the
    library's str2epoch reads them (epoch seconds, dates, dates and times of day, zones; see
    docs/time.md).  NaN for a text that names no time and for None."""
    return _apply(_liblg.epochs_of, _texts(texts))


def strtime(epochs):
    """The times (seconds since 1970-01-01 UTC) as the library's strtime writes them,
    "2001-01-01 12:00:00.500" in UTC (object array of texts); None for NaN.  A time beyond the
    calendar (years 1 to 9999) is written as the number, as the library does ("inf")."""
    return _apply(_liblg.strtimes, _reals(epochs, "epochs"))
