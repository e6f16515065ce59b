"""The seismological helpers: each against the expression evaluator (or lgdb eval) on the demo database
and on grids of values; broadcasting and strides; nulls; unknown phases, region numbers outside the
regions, texts that name no time."""
import subprocess
import threading

import numpy as np
import pytest

import liblg
from liblg import _liblg

PHASES = ["P", "Pg", "Pn", "Pdiff", "PKPab", "PKPbc", "PKPdf", "PKIKP", "PKiKP", "PcP", "pP", "sP", "PP",
          "S", "Sg", "Sn", "Sdiff", "SKS", "ScS", "sS", "SS"]
FIRST_P = ["Pg", "Pn", "P", "Pdiff", "PKPab", "PKPbc", "PKPdf"]
FIRST_S = ["Sg", "Sn", "S", "Sdiff"]
PATH = "origin.lat, origin.lon, site.lat, site.lon"


@pytest.fixture
def paths(demo):
    """Each association's origin and station: (view, columns, distances by the evaluator)."""
    with liblg.open(demo) as db:
        view = db["assoc"].join("arrival").join("origin").join("site")
        columns = view.to_numpy(["origin.lat", "origin.lon", "site.lat", "site.lon", "depth", "delta", "esaz",
                                 "seaz"])
        yield view, columns, view.eval(f"distance({PATH})")


def ends(columns):
    return columns["origin.lat"], columns["origin.lon"], columns["site.lat"], columns["site.lon"]


def evaluated_each(view, expressions):
    """Each expression on record 0 of the view; NaN where the evaluator fails (no arrival)."""
    out = []
    for e in expressions:
        try:
            out.append(view.eval(e, 0))
        except liblg.Error:
            out.append(np.nan)
    return np.array(out, dtype=float)


# Great circles.

def test_distances_and_azimuths_are_the_evaluators(paths):
    view, columns, _ = paths
    distance, azimuth, back = liblg.distance_azimuth(*ends(columns))
    for got, expression in [
        (liblg.distance(*ends(columns)), f"distance({PATH})"),
        (liblg.azimuth(*ends(columns)), f"azimuth({PATH})"),
        (distance, f"distance({PATH})"),
        (azimuth, f"azimuth({PATH})"),
        (back, "azimuth(site.lat, site.lon, origin.lat, origin.lon)"),
    ]:
        np.testing.assert_array_equal(got, view.eval(expression), err_msg=expression)
    # The stored association agrees: esaz from the event, seaz from the station (two decimals).
    np.testing.assert_allclose(distance, columns["delta"], atol=1e-3)
    np.testing.assert_allclose(azimuth, columns["esaz"], atol=0.0051)
    np.testing.assert_allclose(back, columns["seaz"], atol=0.0051)


@pytest.mark.parametrize("points,distance,azimuth,back", [
    ((0, 0, 0, 90), 90, 90, 270),
    ((0, 0, 10, 0), 10, 0, 180),
    ((0, 0, -10, 0), 10, 180, 0),
    ((10, 20, 10, 20), 0, 0, 0),            # coincident points: azimuth 0
    ((0, 179, 0, -179), 2, 90, 270),        # across the date line
    ((-90, 0, -80, 45), 10, 45, 180),       # from the south pole, up 45 E
])
def test_great_circle_cases(points, distance, azimuth, back):
    d, a, b = liblg.distance_azimuth(*points)
    assert d == pytest.approx(distance, abs=1e-9)
    assert a == pytest.approx(azimuth, abs=1e-9)
    assert b == pytest.approx(back, abs=1e-9)


# Travel times and slownesses.

def test_travel_times_on_the_demo_are_the_evaluators(paths):
    view, columns, distances = paths
    depths = columns["depth"]
    phases = np.array(PHASES, dtype=object)[:, None]
    times = liblg.travel_time(phases, distances, depths)
    slownesses = liblg.slowness(phases, distances, depths)
    assert times.shape == slownesses.shape == (len(PHASES), len(view))
    # The evaluator's phasetime takes its numbers as texts; quoted, they are read whole.
    for k, phase in enumerate(PHASES):
        args = [f"'{phase}', '{d!r}', '{z!r}'" for d, z in zip(distances, depths)]
        np.testing.assert_array_equal(times[k], evaluated_each(view, [f"phasetime({a})" for a in args]),
                                      err_msg=phase)
        np.testing.assert_array_equal(slownesses[k], evaluated_each(view, [f"phase_slowness({a})" for a in args]),
                                      err_msg=phase)
    assert np.isfinite(times).sum() > len(view)  # arrivals were compared, not only their absence
    assert np.array_equal(np.isnan(times), np.isnan(slownesses))


def test_first_arrivals_are_the_earliest_of_their_phases(paths):
    view, columns, distances = paths
    for phases, expression in [(FIRST_P, "ptime"), (FIRST_S, "stime")]:
        times = liblg.travel_time(np.array(phases)[:, None], distances, columns["depth"])
        np.testing.assert_array_equal(np.nanmin(times, axis=0), view.eval(f"{expression}(distance({PATH}), depth)"))


def test_every_phase_on_a_grid_is_the_evaluators(paths):
    view = paths[0]
    distances = np.array([0, 0.5, 2, 5, 12, 18, 25, 40, 70, 97, 105, 119, 125, 143, 150, 165, 179.9, 180])
    depths = np.array([0, 15, 35, 100, 410, 660, 800])
    phases = np.array(PHASES, dtype=object)[:, None, None]
    times = liblg.travel_time(phases, distances[:, None], depths)
    slownesses = liblg.slowness(phases, distances[:, None], depths)
    assert times.shape == (len(PHASES), len(distances), len(depths))
    for index in np.ndindex(times.shape):
        phase, d, z = PHASES[index[0]], distances[index[1]], depths[index[2]]
        expected = evaluated_each(view, [f"phasetime('{phase}', '{d!r}', '{z!r}')",
                                         f"phase_slowness('{phase}', '{d!r}', '{z!r}')"])
        np.testing.assert_array_equal([times[index], slownesses[index]], expected, err_msg=f"{phase} {d} {z}")
    for phase in PHASES:
        assert np.isfinite(times[PHASES.index(phase)]).any(), phase


@pytest.mark.parametrize("phase,distance,depth", [
    ("Pdiff", 10, 0),       # Pdiff only grazes the core
    ("Pg", 60, 10),         # Pg stays in the crust
    ("PKPdf", 30, 0),
    ("P", 180.5, 0),        # beyond the antipode
    ("P", -1, 0),
    ("P", 30, 801),         # deeper than the model's sources
    ("P", 30, -1),
    ("P", np.inf, 0),
    ("S", 30, np.inf),
])
def test_no_arrival_is_nan(phase, distance, depth):
    assert np.isnan(liblg.travel_time(phase, distance, depth))
    assert np.isnan(liblg.slowness(phase, distance, depth))
    assert _liblg.message_count() == 0


@pytest.mark.parametrize("phases", ["Q", "p", "", "PKP", " P", ["P", "S", "Lg"], [["P"], ["s"]]])
def test_an_unknown_phase_is_an_error(phases):
    for helper in (liblg.travel_time, liblg.slowness):
        with pytest.raises(liblg.Error, match="unknown phase"):
            helper(phases, 30.0, 0)
        assert _liblg.message_count() == 0


def test_a_message_names_the_unknown_phase():
    with pytest.raises(liblg.Error, match='unknown phase "Lg"'):
        liblg.travel_time(["P", "Lg", "P"], 30, 0)


# Regions.

def test_regions_of_the_origins_are_the_evaluators(demo):
    with liblg.open(demo) as db:
        origins = db["origin"]
        lat, lon = origins.to_numpy(["lat", "lon"]).values()
        numbers = liblg.region_number(lat, lon)
        seismic = liblg.seismic_region_number(numbers)
        names = liblg.region_name(numbers)
        seismic_names = liblg.seismic_region_name(seismic)
        np.testing.assert_array_equal(numbers, origins.eval("grn(lat, lon)"))
        np.testing.assert_array_equal(seismic, origins.eval("srn(lat, lon)"))
        assert list(names) == origins.eval("grname(lat, lon)")
        assert list(seismic_names) == origins.eval("srname(lat, lon)")
    assert names.dtype == seismic_names.dtype == object
    assert all(names) and all(seismic_names)


def test_region_names_of_the_origins_are_lgdbs(demo, lgdb):
    with liblg.open(demo) as db:
        lat, lon = db["origin"].to_numpy(["lat", "lon"]).values()
    numbers = liblg.region_number(lat, lon)
    names, seismic_names = liblg.region_name(numbers), liblg.seismic_region_name(liblg.seismic_region_number(numbers))
    table = f"{demo}.origin"
    for got, expression in [(names, "grname(lat, lon)"), (seismic_names, "srname(lat, lon)")]:
        shown = subprocess.run([lgdb, "eval", table, expression], capture_output=True, text=True, check=True)
        assert shown.stdout.splitlines() == list(got)


def test_regions_over_the_globe_are_the_evaluators(paths):
    view = paths[0]
    lat = np.arange(-90, 91, 15.0)[:, None]
    lon = np.arange(-180, 181, 22.5)
    numbers = liblg.region_number(lat, lon)
    names = liblg.region_name(numbers)
    seismic = liblg.seismic_region_number(numbers)
    seismic_names = liblg.seismic_region_name(seismic)
    assert numbers.shape == names.shape == (len(lat), len(lon))
    for i, j in np.ndindex(numbers.shape):
        point = f"{lat[i, 0]!r}, {lon[j]!r}"
        assert numbers[i, j] == view.eval(f"grn({point})", 0)
        assert seismic[i, j] == view.eval(f"srn({point})", 0)
        assert names[i, j] == view.eval(f"grname({point})", 0)
        assert seismic_names[i, j] == view.eval(f"srname({point})", 0)
    assert np.all((numbers >= 1) & (numbers <= 757)) and np.all((seismic >= 1) & (seismic <= 50))


@pytest.mark.parametrize("helper,argument,expected", [
    (liblg.region_name, 0, ""),
    (liblg.region_name, -1, ""),
    (liblg.region_name, 758, ""),
    (liblg.region_name, 1e12, ""),
    (liblg.region_name, np.inf, ""),
    (liblg.seismic_region_name, 0, ""),
    (liblg.seismic_region_name, 51, ""),
    (liblg.seismic_region_name, -np.inf, ""),
    (liblg.seismic_region_number, 0, -1),
    (liblg.seismic_region_number, 758, -1),
    (liblg.seismic_region_number, -1, -1),
])
def test_a_number_outside_the_regions_gives_what_the_library_gives(helper, argument, expected):
    assert helper(argument) == expected
    assert _liblg.message_count() == 0


@pytest.mark.parametrize("lat,lon", [(90.5, 0), (-91, 10), (0, np.inf), (np.inf, 0)])
def test_a_point_off_the_earth_has_region_minus_one(lat, lon):
    assert liblg.region_number(lat, lon) == -1
    assert _liblg.message_count() == 0


def test_the_first_and_last_regions_have_names():
    assert all(liblg.region_name([1, 757])) and all(liblg.seismic_region_name([1, 50]))
    seismic = liblg.seismic_region_number([1, 757])
    assert ((seismic >= 1) & (seismic <= 50)).all()
    assert liblg.region_number(0, 360.0) == liblg.region_number(0, 0)
    assert liblg.region_number(10, -180) == liblg.region_number(10, 180)


@pytest.mark.parametrize("helper", [liblg.region_name, liblg.seismic_region_name, liblg.seismic_region_number])
def test_a_region_number_is_whole(helper):
    with pytest.raises(ValueError, match="whole numbers"):
        helper([1, 2.5])


# Times.

READABLE = ["2001-01-01 12:00:00.500", "978350400.5", "2001001", "2001-060", "1/31/2001", "20140303T110706",
            "2001-01-01 12:00 US/Pacific", "2001-01-01T12:00:00+02:00", "  2001-01-01  ", "-9999999999.999"]
UNREADABLE = ["", "   ", "junk", "2001366", "2001-02-30", "2001-01-01 25:00", "1/31/01",
              "2001-01-01 12:00 Nowhere/Zone", "10000-01-01"]


def test_times_read_as_the_evaluator_reads_them(paths):
    view = paths[0]
    got = liblg.str2epoch(READABLE)
    np.testing.assert_array_equal(got, [view.eval(f"str2epoch('{t}')", 0) for t in READABLE])
    assert np.isfinite(got).all()


def test_texts_that_name_no_time_are_nan():
    got = liblg.str2epoch(UNREADABLE)
    assert got.dtype == np.float64 and np.isnan(got).all()
    assert np.isnan(liblg.str2epoch("junk"))
    assert _liblg.message_count() == 0


def test_times_of_the_origins_written_and_read_back(demo):
    with liblg.open(demo) as db:
        origins = db["origin"]
        times = origins.to_numpy(["time"])["time"]
        texts = liblg.strtime(times)
        assert list(texts) == origins.eval("strtime(time)")
        np.testing.assert_array_equal(liblg.str2epoch(texts), origins.eval("str2epoch(strtime(time))"))


@pytest.mark.parametrize("epoch,text", [
    (0.0, "1970-01-01 00:00:00.000"),
    (978350400.5, "2001-01-01 12:00:00.500"),
    (-1.0, "1969-12-31 23:59:59.000"),
    (np.inf, "inf"),               # beyond the calendar: the number, as the library writes it
    (np.nan, None),
])
def test_strtime_cases(epoch, text):
    assert liblg.strtime(epoch) == text


# Broadcasting, strides, scalars.

LAT = np.array([10.0, -35.5, 62.0])
LON = np.array([100.0, -71.0, 5.0, 170.0])


def elementwise(helper, *arrays):
    """helper on each element in turn, the arrays broadcast against each other by numpy."""
    arrays = np.broadcast_arrays(*arrays)
    out = np.empty(arrays[0].shape, dtype=object)
    for index in np.ndindex(out.shape):
        out[index] = helper(*(a[index] for a in arrays))
    return out


def same(a, b):
    """Equal values, texts or Nones, or both NaN."""
    if isinstance(a, float) and isinstance(b, float) and np.isnan(a) and np.isnan(b):
        return True
    return type(a) is type(b) and a == b


BROADCASTS = [
    ("travel_time", liblg.travel_time, ("P", LAT[:, None] + 40, LON / 10)),
    ("travel_time phases", liblg.travel_time, (np.array(["P", "S", "PcP"])[:, None], 50.0, LON)),
    ("slowness", liblg.slowness, ("S", np.array([[30.0], [60.0]]), np.array([0.0, 100.0, 300.0]))),
    ("distance", liblg.distance, (LAT[:, None], LON, 0.0, 0.0)),
    ("azimuth", liblg.azimuth, (0.0, 0.0, LAT[:, None], LON)),
    ("region_number", liblg.region_number, (LAT[:, None], LON)),
    ("region_name", liblg.region_name, (np.array([[1, 2], [300, 757]]),)),
    ("seismic_region_number", liblg.seismic_region_number, (np.array([[1], [757]]),)),
    ("seismic_region_name", liblg.seismic_region_name, (np.arange(1, 51).reshape(5, 10),)),
    ("str2epoch", liblg.str2epoch, (np.array([["2001-01-01", "junk"], ["0", None]], dtype=object),)),
    ("strtime", liblg.strtime, (np.array([[0.0, 1.5], [np.nan, 978350400.25]]),)),
]


@pytest.mark.parametrize("name,helper,args", BROADCASTS, ids=[b[0] for b in BROADCASTS])
def test_arguments_broadcast_and_give_each_elements_value(name, helper, args):
    got = helper(*args)
    expected = elementwise(helper, *args)
    assert got.shape == expected.shape == np.broadcast_shapes(*(np.shape(a) for a in args))
    assert got.ndim == 2
    for index in np.ndindex(got.shape):
        assert same(got[index], expected[index]), (name, index)


def test_scalars_give_scalars():
    for value, kind in [
        (liblg.travel_time("P", 50, 10), np.floating),
        (liblg.slowness("P", 50, 10), np.floating),
        (liblg.distance(0, 0, 1, 1), np.floating),
        (liblg.azimuth(0, 0, 1, 1), np.floating),
        (liblg.region_number(0, 0), np.floating),
        (liblg.seismic_region_number(1), np.floating),
        (liblg.str2epoch("2001-01-01"), np.floating),
        (liblg.region_name(1), str),
        (liblg.seismic_region_name(1), str),
        (liblg.strtime(0.0), str),
    ]:
        assert isinstance(value, kind) and np.ndim(value) == 0
    assert all(isinstance(v, np.floating) for v in liblg.distance_azimuth(0, 0, 1, 1))
    # A one-element array stays an array.
    assert liblg.travel_time(["P"], 50, 10).shape == (1,)
    assert liblg.region_name(np.array([1])).shape == (1,)


def test_empty_arrays_give_empty_results():
    assert liblg.travel_time("P", [], 0).shape == (0,)
    assert liblg.distance(np.empty((0, 3)), 0, 0, 0).shape == (0, 3)
    assert liblg.region_name([]).shape == (0,)
    assert liblg.str2epoch([]).shape == (0,)
    assert liblg.strtime(np.empty((2, 0))).shape == (2, 0)


def test_shapes_that_do_not_broadcast_are_refused():
    with pytest.raises(ValueError):
        liblg.distance([1, 2, 3], [1, 2], 0, 0)
    with pytest.raises(ValueError):
        liblg.travel_time(["P", "S"], [10, 20, 30], 0)


def test_arrays_of_any_strides_are_read_element_by_element():
    base = np.linspace(5, 95, 60).reshape(6, 10)
    depths = np.linspace(0, 600, 60).reshape(10, 6)
    for distances, depth in [
        (base[::2, ::3], depths.T[::2, ::3]),   # steps in both dimensions
        (base.T, depths),                       # transposed
        (np.asfortranarray(base), depths.T),    # Fortran order
        (base[::-1], depths.T[:, ::-1]),        # negative strides
    ]:
        expected = liblg.travel_time("P", np.ascontiguousarray(distances), np.ascontiguousarray(depth))
        np.testing.assert_array_equal(liblg.travel_time("P", distances, depth), expected)
        np.testing.assert_array_equal(liblg.distance(distances, depth / 10, 0, 0),
                                      liblg.distance(np.ascontiguousarray(distances), np.ascontiguousarray(depth) / 10,
                                                     0, 0))
    texts = np.array(["2001-01-01", "junk", "1970-01-02"] * 4, dtype=object).reshape(3, 4)
    np.testing.assert_array_equal(liblg.str2epoch(texts.T), liblg.str2epoch(np.ascontiguousarray(texts.T)))


def test_other_number_types_and_sequences_are_taken():
    assert liblg.distance([0], np.int32(0), np.float32(1.5), 0)[0] == liblg.distance(0.0, 0.0, 1.5, 0.0)
    np.testing.assert_array_equal(liblg.region_name(np.array([1, 2], dtype=np.int16)), liblg.region_name([1.0, 2.0]))
    big_endian = np.array([30.0, 60.0], dtype=">f8")
    np.testing.assert_array_equal(liblg.travel_time("P", big_endian, 0), liblg.travel_time("P", [30.0, 60.0], 0))
    np.testing.assert_array_equal(liblg.travel_time(np.array(["P", "S"]), 50, 0),
                                  liblg.travel_time(["P", "S"], 50, 0))


@pytest.mark.parametrize("call", [
    lambda: liblg.travel_time(b"P", 10, 0),
    lambda: liblg.travel_time(1, 10, 0),
    lambda: liblg.distance("10", 0, 0, 0),
    lambda: liblg.str2epoch(12.5),
    lambda: liblg.str2epoch([b"2001-01-01"]),
    lambda: liblg.strtime(np.array(["2001-01-01"])),
    lambda: liblg.region_number(np.datetime64("2001-01-01"), 0),
])
def test_values_of_the_wrong_kind_are_type_errors(call):
    with pytest.raises(TypeError):
        call()


# Nulls.

NULLS = [
    ("travel_time distance", lambda: liblg.travel_time("P", np.nan, 10)),
    ("travel_time depth", lambda: liblg.travel_time("P", 30, np.nan)),
    ("travel_time phase None", lambda: liblg.travel_time(None, 30, 10)),
    ("slowness", lambda: liblg.slowness("S", np.nan, 10)),
    ("distance", lambda: liblg.distance(np.nan, 0, 0, 0)),
    ("azimuth", lambda: liblg.azimuth(0, 0, 0, np.nan)),
    ("region_number lat", lambda: liblg.region_number(np.nan, 10)),
    ("region_number lon", lambda: liblg.region_number(10, np.nan)),
    ("seismic_region_number", lambda: liblg.seismic_region_number(np.nan)),
    ("str2epoch None", lambda: liblg.str2epoch(None)),
    ("str2epoch NaN", lambda: liblg.str2epoch(np.nan)),
]


@pytest.mark.parametrize("name,call", NULLS, ids=[n[0] for n in NULLS])
def test_a_null_number_or_text_gives_nan(name, call):
    assert np.isnan(call())
    assert _liblg.message_count() == 0


def test_a_null_gives_none_for_texts_and_nan_in_every_output():
    assert liblg.region_name(np.nan) is None
    assert liblg.seismic_region_name(np.nan) is None
    assert liblg.strtime(np.nan) is None
    assert all(np.isnan(v) for v in liblg.distance_azimuth(0, 0, np.nan, 0))


def test_nulls_among_values_touch_only_their_own_elements():
    times = liblg.travel_time(["P", None, "P"], [30, 30, np.nan], 10)
    assert times[0] == liblg.travel_time("P", 30, 10) and np.isnan(times[1:]).all()
    assert list(liblg.region_name([1, np.nan, None])) == [liblg.region_name(1), None, None]
    masked = np.ma.masked_array([1, 2, 3], mask=[False, True, False])  # as to_numpy gives nullable integers
    assert list(liblg.region_name(masked)) == [liblg.region_name(1), None, liblg.region_name(3)]
    epochs = liblg.str2epoch(["1970-01-01 00:00:01", None, float("nan")])
    assert epochs[0] == 1 and np.isnan(epochs[1:]).all()


def test_null_reals_of_a_table_read_as_nan_give_nan(demo):
    with liblg.open(demo, "r+") as db:
        db["site"].append({"sta": "NOPOS", "ondate": 2024001})  # lat and lon left null
        lat, lon = db["site"].to_numpy(["lat", "lon"]).values()
    assert np.isnan(lat[-1]) and np.isnan(lon[-1])
    numbers = liblg.region_number(lat, lon)
    assert np.isnan(numbers[-1]) and (numbers[:-1] >= 1).all()
    names = liblg.region_name(numbers)
    assert names[-1] is None and all(names[:-1])
    distances = liblg.distance(lat, lon, 0, 0)
    assert np.isnan(distances[-1]) and np.isfinite(distances[:-1]).all()


# Threads.

def test_helpers_in_several_threads_give_the_answers_of_one():
    distances = np.linspace(0, 180, 20001)
    depths = np.linspace(0, 700, 20001)

    def answers():
        return liblg.travel_time("P", distances, depths), liblg.region_name(liblg.region_number(distances - 90, depths))

    expected = answers()
    results = [None] * 4
    errors = []

    def work(k):
        try:
            results[k] = answers()
        except Exception as e:  # pragma: no cover - shown by the assertion below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for times, names in results:
        np.testing.assert_array_equal(times, expected[0])
        assert np.array_equal(names, expected[1])
