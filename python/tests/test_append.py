"""Appending through checked insertion: ids drawn, nulls, conflicts, read-only databases."""
import math
import subprocess

import pandas as pd
import pytest

import liblg
from liblg import _liblg


def last_orid(lgdb, demo):
    shown = subprocess.run([lgdb, "show", f"{demo}.lastid", "keyvalue", "--where", 'keyname == "orid"',
                            "--no-header", "--format", "csv"], capture_output=True, check=True, text=True).stdout
    return int(shown)


def test_a_null_id_is_drawn_and_the_record_is_seen_by_lgdb(demo, lgdb):
    before = last_orid(lgdb, demo)
    with liblg.open(demo, "r+") as db:
        origin = db["origin"]
        count = len(origin)
        numbers = origin.append({"lat": 10.5, "lon": 20.25, "depth": 33.0, "time": 1704100000.0,
                                 "mb": 4.5, "auth": "python"})
        assert numbers == [count]
        added = origin[count]
        assert added.orid == before + 1
        assert added.mb == 4.5 and added.auth == "python"
        assert added.ms is None  # a field not given is null
    assert last_orid(lgdb, demo) == before + 1
    shown = subprocess.run([lgdb, "show", f"{demo}.origin", "orid", "auth", "--where", 'auth == "python"',
                            "--no-header", "--format", "csv"], capture_output=True, check=True, text=True).stdout
    assert shown.strip() == f"{before + 1},python"


def test_a_frame_appends_its_rows_with_nan_and_none_as_nulls(demo):
    frame = pd.DataFrame({
        "sta": ["NEW1", "NEW2"],
        "ondate": [2024001, 2024002],
        "lat": [1.0, math.nan],
        "lon": [2.0, 3.0],
        "elev": [0.5, None],
        "staname": ["first", None],
    })
    with liblg.open(demo, "r+") as db:
        site = db["site"]
        count = len(site)
        assert site.append(frame) == [count, count + 1]
        added = site.to_pandas().iloc[count:]
        assert list(added["sta"]) == ["NEW1", "NEW2"]
        assert math.isnan(added["lat"].iloc[1]) and math.isnan(added["elev"].iloc[1])
        assert added["staname"].iloc[1] is None
        assert list(added["ondate"]) == [2024001, 2024002]


def test_a_key_another_record_holds_raises_conflict_naming_it(demo):
    with liblg.open(demo, "r+") as db:
        origin = db["origin"]
        first = origin[0].as_dict()
        count = len(origin)
        # An exact repeat is not added and gives the record it repeats.
        assert origin.append(first) == [0]
        changed = dict(first, mb=first["mb"] + 1.0)
        with pytest.raises(liblg.ConflictError) as caught:
            origin.append([{"lat": -5.0, "lon": -6.0, "depth": 1.0, "time": 1704200000.0}, changed])
        assert caught.value.record == 0
        message = str(caught.value)
        assert message.startswith(f"Couldn't add a new record to table {demo}.origin")
        assert "matched the primary key of record #0, but field 'mb' is different" in message
        assert isinstance(caught.value, liblg.Error)
        assert _liblg.message_count() == 0
        # The record before the conflict stays added; the conflicting one is not.
        assert len(origin) == count + 1


@pytest.mark.parametrize("record,error,message", [
    ({"sta": "BAD1", "ondate": 2024001, "nosuch": 1}, KeyError, "no field 'nosuch'"),
    ({"sta": "BAD2", "ondate": 2024001.5}, ValueError, "takes whole numbers"),
    ({"sta": 12, "ondate": 2024001}, TypeError, "takes text"),
    ({"lat": 1.0}, liblg.Error, "null"),  # no primary key
])
def test_bad_records_are_refused(demo, record, error, message):
    with liblg.open(demo, "r+") as db:
        site = db["site"]
        count = len(site)
        with pytest.raises(error, match=message):
            site.append(record)
        assert len(site) == count
        assert _liblg.message_count() == 0


def test_appending_to_a_database_opened_read_only_fails_with_the_library_message(demo):
    with liblg.open(demo) as db:
        with pytest.raises(liblg.Error, match="read-only"):
            db["site"].append({"sta": "RO01", "ondate": 2024001})
        assert _liblg.message_count() == 0


def test_views_take_no_records(demo):
    with liblg.open(demo, "r+") as db:
        view = db["origin"].join("assoc")
        assert not hasattr(view, "append")


def test_a_value_cut_to_fit_is_a_warning_not_standard_error(demo, capfd):
    with liblg.open(demo, "r+") as db:
        site = db["site"]
        with pytest.warns(liblg.LibraryWarning, match="overflows field 'staname'"):
            number, = site.append({"sta": "LONG", "ondate": 2024001, "staname": "x" * 80})
        assert len(site[number].staname) < 80
    assert "overflows" not in capfd.readouterr().err
