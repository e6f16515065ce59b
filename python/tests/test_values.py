"""Values of every field type and their nulls, through records, to_numpy and to_pandas."""
import math

import numpy as np
import pandas as pd
import pytest

import liblg

# field, its type name, width, record 0's value, record 2's value (a value
# beside the null that must read as a value), the null as stored.
FIELDS = [
    ("count", "Integer", 8, 42, 0, -1),
    ("amp", "Real", 10, 12.5, 0.0, -999.0),
    ("when", "Time", 17, 1704067200.25, 0.0, -9999999999.999),
    ("day", "YearDay", 8, 2024001, 1970001, -1),
    ("label", "String", 6, "abc", "x-y", "-"),
]
NAMES = [f[0] for f in FIELDS]


@pytest.fixture
def sample(types_db):
    with liblg.open(types_db) as db:
        yield db["sample"]


def test_fields_describe_the_schema(sample):
    fields = {f.name: f for f in sample.fields}
    assert list(fields) == NAMES
    for name, type_name, width, _, _, null in FIELDS:
        f = fields[name]
        assert (f.type, f.width) == (type_name, width), name
        # The null as the null record holds it: Null formatted by Format.
        assert float(f.null) == null if type_name in ("Real", "Time") else f.null == str(null), (name, f.null)
    assert fields["amp"].units == "Nanometers"
    assert fields["when"].description == "an epoch time"
    assert fields["count"].units == ""


@pytest.mark.parametrize("name,type_name,width,value,beside,null", FIELDS)
def test_records_read_values_and_nulls(sample, name, type_name, width, value, beside, null):
    assert sample[0][name] == value
    assert getattr(sample[2], name) == beside
    assert sample[1][name] is None
    assert sample[-1][name] == beside
    assert sample._record(1, nulls="keep")[name] == null


def test_records_iterate_in_order(sample):
    records = list(sample)
    assert [r.record for r in records] == [0, 1, 2]
    assert [r.count for r in records] == [42, None, 0]
    with pytest.raises(IndexError):
        sample[3]
    with pytest.raises(AttributeError):
        records[0].nosuch


NUMPY_DTYPES = {"Integer": np.int64, "YearDay": np.int64, "Real": np.float64, "Time": np.float64, "String": object}


@pytest.mark.parametrize("name,type_name,width,value,beside,null", FIELDS)
def test_to_numpy(sample, name, type_name, width, value, beside, null):
    column = sample.to_numpy()[name]
    assert column.dtype == NUMPY_DTYPES[type_name]
    assert len(column) == 3
    if type_name in ("Integer", "YearDay"):
        assert isinstance(column, np.ma.MaskedArray)
        assert list(column.mask) == [False, True, False]
        assert (column[0], column[2]) == (value, beside)
    elif type_name in ("Real", "Time"):
        assert column[0] == pytest.approx(value) and column[2] == beside
        assert math.isnan(column[1])
    else:
        assert list(column) == [value, None, beside]

    kept = sample.to_numpy(nulls="keep")[name]
    assert not isinstance(kept, np.ma.MaskedArray)
    assert kept[1] == null
    assert kept[0] == (pytest.approx(value) if type_name in ("Real", "Time") else value)


PANDAS_DTYPES = {"Integer": "Int64", "YearDay": "Int64", "Real": "float64", "Time": "float64", "String": "object"}


@pytest.mark.parametrize("name,type_name,width,value,beside,null", FIELDS)
def test_to_pandas(sample, name, type_name, width, value, beside, null):
    frame = sample.to_pandas()
    assert list(frame.columns) == NAMES
    column = frame[name]
    assert str(column.dtype) == PANDAS_DTYPES[type_name]
    assert column.isna().tolist() == [False, True, False]
    assert column[0] == (pytest.approx(value) if type_name in ("Real", "Time") else value)
    assert column[2] == beside
    if type_name == "String":
        assert column[1] is None

    kept = sample.to_pandas(nulls="keep")[name]
    assert not kept.isna().any()
    assert kept[1] == null
    if type_name in ("Integer", "YearDay"):
        assert str(kept.dtype) == "int64"


def test_columns_chosen_by_name(sample):
    assert list(sample.to_numpy(fields=["label", "count"])) == ["label", "count"]
    assert list(sample.to_pandas(fields=["day"]).columns) == ["day"]
    with pytest.raises(KeyError, match="nosuch"):
        sample.to_numpy(fields=["count", "nosuch"])
    with pytest.raises(ValueError):
        sample.to_numpy(nulls="drop")


def test_demo_columns_agree_with_records(demo):
    # The column read and the record read are two loops over the same
    # calls: on a table of many fields and nulls they must agree.
    with liblg.open(demo) as db:
        origin = db["origin"]
        frame = origin.to_pandas()
        assert len(frame) == len(origin) > 0
        for record in origin:
            row = frame.iloc[record.record]
            for name in origin.field_names:
                expected = record[name]
                got = row[name]
                if expected is None:
                    assert pd.isna(got), (record.record, name)
                else:
                    assert got == expected, (record.record, name)
