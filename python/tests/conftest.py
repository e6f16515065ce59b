"""Fixtures: a copy of the demo database, and a small database with one field of each type."""
import os
import pathlib
import shutil

import pytest

SOURCE = pathlib.Path(os.environ.get("LG_TEST_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))

# One field of each type the package reads, each with its null value.
TYPES_SCHEMA = """\
Schema pytypes
	Description ( "one field of each type" )
	;

Attribute count
	Integer (8)
	Format ( "%8ld" )
	Null ( "-1" )
	Description ( "a count" )
	;

Attribute amp
	Real (10)
	Format ( "%10.3f" )
	Null ( "-999.000" )
	Units ( "Nanometers" )
	Description ( "an amplitude" )
	;

Attribute when
	Time (17)
	Format ( "%17.5f" )
	Null ( "-9999999999.99900" )
	Units ( "Seconds" )
	Description ( "an epoch time" )
	;

Attribute day
	YearDay (8)
	Format ( "%8ld" )
	Null ( "-1" )
	Description ( "a year and day" )
	;

Attribute label
	String (6)
	Format ( "%-6s" )
	Null ( "-" )
	Description ( "a label" )
	;

Relation sample
	Fields ( count amp when day label )
	Description ( "samples" )
	;
"""


def sample_row(count, amp, when, day, label):
    """A record of table sample as the library stores it."""
    return f"{count:>8} {amp:>10} {when:>17} {day:>8} {label:<6}\n"


# Record 0 holds values; record 1 is all nulls; record 2 holds values that
# sit next to the nulls (0, an empty-looking label) and must not read as null.
SAMPLE_ROWS = [
    sample_row(42, "12.500", "1704067200.25000", 2024001, "abc"),
    sample_row(-1, "-999.000", "-9999999999.99900", -1, "-"),
    sample_row(0, "0.000", "0.00000", 1970001, "x-y"),
]


@pytest.fixture
def demo(tmp_path):
    """The path of a fresh copy of the demo database."""
    for f in (SOURCE / "examples" / "demo").iterdir():
        shutil.copy(f, tmp_path / f.name)
    return tmp_path / "demo"


@pytest.fixture
def types_db(tmp_path, monkeypatch):
    """The path of a database of schema pytypes whose table sample holds SAMPLE_ROWS."""
    schemas = tmp_path / "schemas"
    schemas.mkdir()
    (schemas / "pytypes").write_text(TYPES_SCHEMA)
    monkeypatch.setenv("SCHEMA_DIR", str(schemas))
    db = tmp_path / "types"
    db.write_text("pytypes\n")
    (tmp_path / "types.sample").write_text("".join(SAMPLE_ROWS))
    return db


@pytest.fixture
def lgdb():
    """The lgdb program of this build."""
    program = os.environ.get("LG_TEST_LGDB")
    if not program:
        pytest.skip("LG_TEST_LGDB is not set (ctest sets it)")
    return program
