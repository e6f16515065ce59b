"""Opening and closing, shared opens, table names, counts seen across processes, errors."""
import subprocess

import pytest

import liblg
from liblg import _liblg


def test_tables_are_those_with_records(demo):
    (demo.parent / "demo.sitechan").unlink()
    (demo.parent / "demo.remark").write_bytes(b"")
    with liblg.open(demo) as db:
        assert db.tables == ["arrival", "assoc", "event", "lastid", "origin", "site", "wfdisc"]
        assert "sitechan" in db          # a table of the schema, without a file
        assert len(db.table("sitechan")) == 0
        assert len(db["site"]) == 20


@pytest.mark.parametrize("name,suggested", [
    ("orgin", "'origin'"),
    ("arival", "'arrival'"),
    ("zzzz", None),
])
def test_unknown_table_is_a_key_error_with_suggestions(demo, name, suggested):
    with liblg.open(demo) as db:
        with pytest.raises(KeyError) as caught:
            db[name]
        message = caught.value.args[0]
        assert f"Can't open table {name}" in message
        if suggested:
            assert f"did you mean {suggested}" in message
        else:
            assert "did you mean" not in message
        assert _liblg.message_count() == 0


def closed_uses(db, table):
    return [
        ("tables", lambda: db.tables),
        ("table", lambda: db["site"]),
        ("len", lambda: len(table)),
        ("fields", lambda: table.fields),
        ("record", lambda: table[0]),
        ("iteration", lambda: list(table)),
        ("to_numpy", lambda: table.to_numpy()),
        ("to_pandas", lambda: table.to_pandas()),
    ]


def test_a_closed_database_refuses_every_use(demo):
    db = liblg.open(demo)
    table = db["site"]
    db.close()
    db.close()  # a second close is no error
    assert db.closed
    for what, use in closed_uses(db, table):
        with pytest.raises(liblg.Error, match="closed"):
            use()
            pytest.fail(what)


def test_a_database_closes_with_its_last_holder(demo):
    first = liblg.open(demo)
    second = liblg.open(str(demo.parent / "." / "demo"))  # another name of the same path
    first.close()
    # Still open for the second holder: a close of the first must not have
    # closed the library's database under it.
    assert len(second["site"]) == 20
    with pytest.raises(liblg.Error, match="closed"):
        first["site"]
    second.close()
    # Really closed now: opened again for writing it is writable, which a
    # database still open read-only in the library would not be.
    with liblg.open(demo, "r+") as db:
        assert _liblg.is_writable(db._id)


def test_open_modes_of_a_shared_database(demo):
    with liblg.open(demo, "r") as reader:
        with pytest.raises(liblg.Error, match='already open read-only'):
            liblg.open(demo, "r+")
        # The refused open took no hold: one close still closes it.
        assert len(reader["site"]) == 20
    with liblg.open(demo, "r+") as writer:
        with liblg.open(demo, "r") as reader:  # reading a database open for writing is fine
            assert len(reader["site"]) == 20
        assert len(writer["site"]) == 20
    with pytest.raises(liblg.Error, match="mode"):
        liblg.open(demo, "w")


def test_len_sees_another_process_append(demo, lgdb):
    with liblg.open(demo) as db:
        site = db["site"]
        before = len(site)
        subprocess.run([lgdb, "add", f"{demo}.site", "sta=NEW1", "ondate=2024001", "lat=10.5", "lon=20.25"],
                       check=True, capture_output=True)
        assert len(site) == before + 1
        added = site[-1]
        assert (added.sta, added.ondate, added.lat, added.lon) == ("NEW1", 2024001, 10.5, 20.25)
        assert added.staname is None  # not given: null
        assert len(site.to_numpy()["sta"]) == before + 1


def test_failures_raise_with_the_library_message_and_leave_no_message(types_db):
    bad = types_db.parent / "types.sample"
    bad.write_text(bad.read_text() + "       7       oops  1704067200.25000  2024001 abc   \n")
    with liblg.open(types_db) as db:
        sample = db["sample"]
        for use in (lambda: sample.to_numpy(), lambda: sample.to_pandas(), lambda: sample[3]):
            with pytest.raises(liblg.Error, match="failed to read field amp at record #3"):
                use()
            assert _liblg.message_count() == 0
        # The records before it are still read.
        assert sample[0].amp == 12.5


def test_a_database_of_no_schema_is_an_error(tmp_path):
    (tmp_path / "db").write_text("no_such_schema_here\n")
    with pytest.raises(liblg.Error, match="no_such_schema_here"):
        liblg.open(tmp_path / "db")
    assert _liblg.message_count() == 0


def test_a_path_with_no_database_is_refused_with_a_suggestion(demo):
    with pytest.raises(liblg.Error) as caught:
        liblg.open(demo.parent / "dmeo")
    assert str(caught.value) == (f"no database at {demo.parent / 'dmeo'}: no descriptor and no table files there; "
                                 f"did you mean '{demo}'?")
    with pytest.raises(liblg.Error, match="no descriptor and no table files"):
        liblg.open("/nonexistent/folder/db")
    # Table files without a descriptor are a database (of the default schema).
    (demo.parent / "bare.site").write_bytes((demo.parent / "demo.site").read_bytes())
    with liblg.open(demo.parent / "bare") as db:
        assert db.tables == ["site"]


def test_messages_of_an_open_that_succeeds_are_warnings(tmp_path, monkeypatch):
    from conftest import TYPES_SCHEMA
    schemas = tmp_path / "schemas"
    schemas.mkdir()
    # The relation twice: the library keeps the first and registers why.
    twice = TYPES_SCHEMA + TYPES_SCHEMA[TYPES_SCHEMA.index("Relation sample"):]
    (schemas / "pytypes").write_text(twice)
    monkeypatch.setenv("SCHEMA_DIR", str(schemas))
    (tmp_path / "twice").write_text("pytypes\n")
    with pytest.warns(liblg.LibraryWarning, match="Duplicate relation"):
        db = liblg.open(tmp_path / "twice")
    with db:
        assert "sample" in db
    assert _liblg.message_count() == 0
