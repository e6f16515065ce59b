"""The operators' views against the same views made by lgdb on the demo, saved views both ways,
a view's shared fields, expressions, and the operators' failures."""
import csv
import io
import subprocess

import pytest

import liblg
from liblg import _liblg


def lgdb_rows(lgdb, commands, columns):
    """The rows lgdb prints for the pipeline `commands` (each a list of arguments; later ones
    read the view before them), as lists of texts of `columns`."""
    data = None
    for command in commands:
        data = subprocess.run([lgdb, *command], input=data, capture_output=True, check=True).stdout
    shown = subprocess.run([lgdb, "show", "-", *columns, "--format", "csv", "--no-header", "--epoch", "--stored-nulls"],
                           input=data, capture_output=True, check=True).stdout.decode()
    return [[plain(v) for v in row] for row in csv.reader(io.StringIO(shown))]


def plain(text):
    """A printed value as a number when it is one, so that 43.14 and 43.140 compare equal."""
    try:
        return float(text)
    except ValueError:
        return text


def python_rows(view, columns):
    frame = view.to_pandas(columns, nulls="keep")
    return [[plain(str(v)) for v in row] for row in frame.itertuples(index=False)]


def script(lines, tmp_path):
    path = tmp_path / "script"
    path.write_text("\n".join(lines) + "\n")
    return str(path)


# (name, the view in Python, the lgdb pipeline over demo, columns compared)
CASES = [
    ("where", lambda db: db["arrival"].where('iphase == "S"'),
     lambda d, tmp: [["subset", f"{d}.arrival", 'iphase == "S"']], ["arid"]),
    ("sort", lambda db: db["arrival"].sort("sta time", reverse=True),
     lambda d, tmp: [["sort", f"{d}.arrival", "sta", "time", "--reverse"]], ["arid"]),
    ("sort unique", lambda db: db["arrival"].sort(["sta"], unique=True),
     lambda d, tmp: [["sort", f"{d}.arrival", "sta", "--unique"]], ["arid"]),
    ("join", lambda db: db["origin"].join("assoc").join("arrival"),
     lambda d, tmp: [["join", f"{d}.origin", "assoc", "arrival"]], ["orid", "arid"]),
    ("join of a view", lambda db: db["origin"].where("mb > 4").join(db["assoc"]),
     lambda d, tmp: [["subset", f"{d}.origin", "mb > 4"], ["join", "-", "assoc"]], ["orid", "arid"]),
    ("outer join", lambda db: db["arrival"].where('sta == "ST01"').join("assoc", outer=True),
     lambda d, tmp: [["subset", f"{d}.arrival", 'sta == "ST01"'], ["join", "-", "assoc", "--outer"]],
     ["arid", "orid"]),
    ("join on keys", lambda db: db["site"].join("arrival", keys="sta"),
     lambda d, tmp: [["process", d, script(["dbopen site", "dbjoin arrival sta"], tmp)]], ["sta", "arid"]),
    ("nojoin", lambda db: db["site"].nojoin("arrival"),  # the station added by the test
     lambda d, tmp: [["process", d, script(["dbopen site", "dbnojoin arrival"], tmp)]], ["sta"]),
    ("process", lambda db: db.process(["dbopen origin", "dbsubset mb > 4", "dbjoin assoc", "dbsort delta"]),
     lambda d, tmp: [["process", d, script(["dbopen origin", "dbsubset mb > 4", "dbjoin assoc", "dbsort delta"],
                                           tmp)]], ["orid", "arid", "delta"]),
]


@pytest.mark.parametrize("name,make,pipeline,columns", CASES, ids=[c[0] for c in CASES])
def test_operator_views_match_lgdb(demo, lgdb, tmp_path, name, make, pipeline, columns):
    with liblg.open(demo, "r+") as db:
        # A station without arrivals, for nojoin.
        db["site"].append({"sta": "ZZ99", "ondate": 2020001, "lat": 1.0, "lon": 2.0, "elev": 0.1})
        view = make(db)
        assert isinstance(view, liblg.View)
        ours = python_rows(view, columns)
    theirs = lgdb_rows(lgdb, pipeline(str(demo), tmp_path), columns)
    assert ours == theirs
    assert ours, "the case should select some records"


def test_group_counts_match_lgdb(demo, lgdb):
    with liblg.open(demo) as db:
        grouped = db["arrival"].sort("sta").group("sta")
        assert grouped.field_names == ["sta", "count", "bundletype"]
        ours = [[r.sta, str(r.count)] for r in grouped]
    shown = subprocess.run([lgdb, "show", f"{demo}.arrival", "--group", "sta", "--format", "csv", "--no-header"],
                           capture_output=True, check=True, text=True).stdout
    assert ours == [row for row in csv.reader(io.StringIO(shown))]


def test_joined_view_keeps_each_tables_shared_fields(demo):
    with liblg.open(demo) as db:
        view = db["origin"].join("assoc").join("arrival")
        names = view.field_names
        # Keys joined on are one column; other shared fields one per table.
        assert names.count("orid") == 1 and names.count("arid") == 1
        assert "time" not in names
        assert {"origin.time", "arrival.time", "assoc.sta", "arrival.sta"} <= set(names)
        frame = view.to_pandas(["orid", "arid", "origin.time", "arrival.time"])
        origins = db["origin"].to_pandas(["orid", "time"]).set_index("orid")["time"]
        arrivals = db["arrival"].to_pandas(["arid", "time"]).set_index("arid")["time"]
        assert list(frame["origin.time"]) == list(origins[frame["orid"]])
        assert list(frame["arrival.time"]) == list(arrivals[frame["arid"]])
        assert (frame["arrival.time"] > frame["origin.time"]).all()
        record = view[0]
        assert record["arrival.time"] == frame["arrival.time"][0]


def test_view_written_by_lgdb_is_read_and_the_reverse(demo, lgdb, tmp_path):
    saved = tmp_path / "by_lgdb"
    with saved.open("wb") as out:
        subprocess.run([lgdb, "join", f"{demo}.origin", "assoc", "arrival"], stdout=out, check=True)
    view = liblg.read_view(saved)
    try:
        assert len(view) == 120
        assert python_rows(view, ["orid", "arid"]) == lgdb_rows(
            lgdb, [["join", f"{demo}.origin", "assoc", "arrival"]], ["orid", "arid"])
    finally:
        view.database.close()

    with liblg.open(demo) as db:
        strong = db["origin"].where("mb > 4").join("assoc")
        mine = tmp_path / "by_python"
        strong.save(mine)
        expected = python_rows(strong, ["orid", "arid", "delta"])
    shown = subprocess.run([lgdb, "show", "-", "orid", "arid", "delta", "--format", "csv", "--no-header"],
                           stdin=mine.open("rb"), capture_output=True, check=True, text=True).stdout
    assert [[plain(v) for v in row] for row in csv.reader(io.StringIO(shown))] == expected

    # Saved beside the database, lgdb finds it by name as a table.
    with liblg.open(demo) as db:
        strong_origins = db["origin"].where("mb > 4")
        strong_origins.save(f"{demo}.strong")
        expected_count = len(strong_origins)
    count = subprocess.run([lgdb, "count", f"{demo}.strong"], capture_output=True, check=True, text=True).stdout
    assert int(count) == expected_count > 0


def test_eval_matches_lgdb(demo, lgdb):
    cases = [("mb + 1", float), ("orid * 2", int), ('strtime(time)', str), ("mb > 4", bool)]
    with liblg.open(demo) as db:
        origin = db["origin"]
        for expression, kind in cases:
            values = origin.eval(expression)
            assert len(values) == len(origin)
            assert origin.eval(expression, 3) == values[3]
            shown = subprocess.run([lgdb, "eval", f"{demo}.origin", expression], capture_output=True,
                                   check=True, text=True).stdout.splitlines()
            if kind is float:
                assert [pytest.approx(float(s)) for s in shown] == list(values)
            elif kind is int:
                assert [int(s) for s in shown] == list(values)
            elif kind is bool:
                assert [s == "true" for s in shown] == list(values)
            else:
                assert shown == list(values)


@pytest.mark.parametrize("make,message", [
    (lambda db: db["origin"].where("bogus > 1"), "eval : field 'bogus' not found"),
    (lambda db: db["site"].join("lastid"), "No keys join tables site and lastid"),
    (lambda db: db.process(["dbopen origin", "dbfrobnicate"]), "Unrecognized command in dbprocess 'dbfrobnicate'"),
    (lambda db: db.process(["dbopen origin", "dbsort -x"]), "Unrecognized sort flags"),
    (lambda db: db["arrival"].group("nosuch"), "Field 'nosuch' not present in table"),
    (lambda db: db["origin"].eval("lat +"), "eval :"),
])
def test_operator_failures_raise_the_library_message(demo, make, message):
    with liblg.open(demo) as db:
        with pytest.raises(liblg.Error) as caught:
            make(db)
        assert message in str(caught.value)
        assert _liblg.message_count() == 0


def test_views_of_a_closed_database_refuse_use(demo):
    db = liblg.open(demo)
    view = db["origin"].where("mb > 4")
    db.close()
    for use in (lambda: len(view), lambda: view.to_pandas(), lambda: view[0], lambda: view.sort("orid"),
                lambda: view.save("x")):
        with pytest.raises(liblg.Error, match="is closed"):
            use()


def test_an_evaluation_that_registers_a_message_warns_with_it(demo):
    with liblg.open(demo) as db:
        with pytest.warns(liblg.LibraryWarning, match="can't read 'junk' as a time"):
            assert db["origin"].eval("str2epoch('junk')", 0) == float("inf")
        with pytest.warns(liblg.LibraryWarning, match="can't read 'junk' as a time"):
            db["origin"].eval("str2epoch('junk')")
        assert _liblg.message_count() == 0


def test_eval_over_many_records_names_the_first_that_fails(types_db):
    from conftest import sample_row
    rows = [sample_row(n, "1.000", "1704067200.00000", 2024001, "ok") for n in range(40000)]
    # Two records whose amp can't be read, far apart: the earlier one is named
    # whichever thread meets the later one first.
    for bad in (39000, 10):
        rows[bad] = sample_row(bad, "1.x00", "1704067200.00000", 2024001, "ok")
    (types_db.parent / "types.sample").write_text("".join(rows))
    with liblg.open(types_db) as db:
        sample = db["sample"]
        with pytest.raises(liblg.Error) as caught:
            sample.eval("amp * 2")
        assert str(caught.value) == "failed to read field amp at record #10 in table sample"
        assert _liblg.message_count() == 0
        values = sample.eval("count + 1")
        assert len(values) == 40000 and (values == range(1, 40001)).all()
