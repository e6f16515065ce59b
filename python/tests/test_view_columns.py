"""Columns of views (joins, outer joins, subsets, sorts, groups) through to_numpy and to_pandas, against the
records read one by one."""
import math

import numpy as np
import pandas as pd
import pytest

import liblg


def _same(got, expected, keep):
    if expected is None:
        return got is None or got is pd.NA or (isinstance(got, float) and math.isnan(got)) or pd.isna(got)
    if isinstance(expected, float):
        return isinstance(got, (float, np.floating)) and (got == expected or (keep and np.isnan(got) and
                                                                              np.isnan(expected)))
    return got == expected


def assert_frame_is_the_records(relation, nulls=None):
    frame = relation.to_pandas(nulls=nulls)
    names = relation.field_names
    assert list(frame.columns) == names
    assert len(frame) == len(relation)
    arrays = relation.to_numpy(nulls=nulls)
    assert list(arrays) == names
    for n in range(len(relation)):
        record = relation._record(n, nulls)
        row = frame.iloc[n]
        for name in names:
            assert _same(row[name], record[name], nulls == "keep"), (n, name, row[name], record[name])
            value = arrays[name][n]
            if value is np.ma.masked:
                value = None
            assert _same(value, record[name], nulls == "keep"), (n, name, value, record[name])
    return frame


@pytest.fixture
def db(demo):
    with liblg.open(demo) as database:
        yield database


@pytest.mark.parametrize("nulls", [None, "keep"])
def test_three_way_join(db, nulls):
    view = db["origin"].join("assoc").join("arrival")
    frame = assert_frame_is_the_records(view, nulls)
    assert len(frame) == len(db["arrival"])
    assert {"origin.time", "arrival.time", "assoc.sta", "arrival.sta"} <= set(frame.columns)
    assert (frame["origin.time"] < frame["arrival.time"]).all()
    assert liblg._liblg.message_count() == 0


@pytest.mark.parametrize("nulls", [None, "keep"])
def test_outer_join_null_rows(db, nulls):
    view = db["arrival"].join(db["assoc"].where("orid != 12"), outer=True)
    frame = assert_frame_is_the_records(view, nulls)
    assoc = db["assoc"].to_pandas(["arid", "orid"])
    alone = frame["arid"].isin(assoc.loc[assoc["orid"] == 12, "arid"])
    assert 0 < alone.sum() < len(frame)
    if nulls is None:
        assert frame.loc[alone, "orid"].isna().all()
        assert frame.loc[alone, "assoc.sta"].isna().all()
        assert frame.loc[alone, "delta"].isna().all()
        assert frame.loc[~alone, "orid"].notna().all()
    else:
        assert (frame.loc[alone, "orid"] == -1).all()
        assert (frame.loc[alone, "assoc.sta"] == "-").all()


def test_subset_and_sort(db):
    view = db["arrival"].where('sta == "ST17" || amp > 100').sort("time", reverse=True)
    frame = assert_frame_is_the_records(view)
    assert 0 < len(frame) < len(db["arrival"])
    assert frame["time"].is_monotonic_decreasing
    assert ((frame["sta"] == "ST17") | (frame["amp"] > 100)).all()
    times = view.to_numpy(fields=["time", "sta"])
    assert list(times) == ["time", "sta"]
    assert times["time"].dtype == np.float64 and times["sta"].dtype == object


def test_group_counts(db):
    grouped = db["arrival"].sort("sta").group("sta")
    frame = assert_frame_is_the_records(grouped)
    counts = db["arrival"].to_pandas(["sta"])["sta"].value_counts()
    assert dict(zip(frame["sta"], frame["count"])) == counts.to_dict()


def test_empty_view(db):
    frame = db["arrival"].where("arid < 0").to_pandas(["sta", "time", "arid"])
    assert len(frame) == 0
    assert list(frame.columns) == ["sta", "time", "arid"]
    assert str(frame["time"].dtype) == "float64" and str(frame["arid"].dtype) == "Int64"


def test_texts_repeated_are_equal_strings(db):
    stations = db["arrival"].to_numpy(["sta"])["sta"]
    assert len(set(stations)) < len(stations)
    for n in range(len(stations)):
        assert stations[n] == db["arrival"][n].sta


def test_a_field_the_view_does_not_have(db):
    view = db["origin"].join("assoc")
    with pytest.raises(KeyError, match="nosuch"):
        view.to_pandas(["orid", "nosuch"])
    assert liblg._liblg.message_count() == 0


@pytest.mark.parametrize("name", ["arrival", "assoc", "origin", "event", "site", "sitechan", "wfdisc", "lastid"])
def test_every_demo_table(db, name):
    # Texts of every width: short ones shared by key, longer ones (wfdisc's dir and dfile) by text.
    assert_frame_is_the_records(db[name])
    assert_frame_is_the_records(db[name], "keep")


def test_a_record_that_cannot_be_read(types_db):
    from conftest import sample_row
    sample = types_db.parent / "types.sample"
    sample.write_text(sample.read_text() + sample_row(5, "abc", "1.0", 2024001, "bad"))
    with liblg.open(types_db) as database:
        with pytest.raises(liblg.Error, match=r"failed to read field amp at record #3 in table sample"):
            database["sample"].to_pandas()
        assert liblg._liblg.message_count() == 0
        # The records before it read as before.
        assert database["sample"].where("count != 5").to_pandas()["amp"].tolist()[0] == 12.5
