"""lgdb merge of a generated catalogue into an empty database, as a whole process, beside the sqlite3 shell
inserting the same rows into tables with the same unique keys in one transaction.

The catalogue is the generator's (LG_BENCH_MERGE_ORIGINS origins, default 20000: about 490,000 records in eight
tables). lgdb: `lgdb create` of an empty database with local locking (untimed), then `lgdb merge` of every table,
each record checked against the table's primary and alternate keys and appended, synced. sqlite3: the rows of the
same tables, exported once (untimed) to a SQLite file, inserted by `INSERT INTO ... SELECT` into a fresh file whose
tables have a UNIQUE index on each primary and alternate key, all in one transaction (journal_mode DELETE,
synchronous FULL: the shell's defaults). Target: at most 1.5 times. Each time is the best of five runs after one
that warms the page cache.

Usage: python3 bench/lgdb_merge.py [BUILD_DIR]"""
import os
import pathlib
import shutil
import sys
import tempfile

from process_runs import best as best_of, run

HERE = pathlib.Path(__file__).resolve().parent
BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else HERE.parent / "build").resolve()
LGDB = str(BUILD / "tools" / "lgdb" / "lgdb")
LGGEN = str(BUILD / "examples" / "lggen")
ORIGINS = int(os.environ.get("LG_BENCH_MERGE_ORIGINS", "20000"))
RUNS = 5
TARGET = 1.5


def best(args, before=None, stdin=None):
    return best_of(args, RUNS, before, stdin)




def main():
    if not shutil.which("sqlite3"):
        sys.exit("no sqlite3 shell (apt-get install sqlite3)")
    with tempfile.TemporaryDirectory() as tmp:
        catalogue = os.path.join(tmp, "cat", "cat")
        run([LGGEN, "--origins", str(ORIGINS), catalogue])
        exported = os.path.join(tmp, "cat.sqlite")
        run([LGDB, "export", catalogue, exported])
        tables = run(["sqlite3", exported, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name"]).split()
        # The export's tables, with each key's index made unique, and the inserts in one transaction.
        schema = run(["sqlite3", exported, ".schema"]).replace("CREATE INDEX", "CREATE UNIQUE INDEX")
        inserts = "".join(f'INSERT INTO main."{t}" SELECT * FROM src."{t}";\n' for t in tables)
        script = f"ATTACH '{exported}' AS src;\nBEGIN;\n{inserts}COMMIT;\n"
        peer = os.path.join(tmp, "peer.sqlite")
        out_dir = os.path.join(tmp, "out")

        def fresh_peer():
            if os.path.exists(peer):
                os.remove(peer)
            run(["sqlite3", peer], schema)

        def fresh_database():
            shutil.rmtree(out_dir, ignore_errors=True)
            os.mkdir(out_dir)
            run([LGDB, "create", os.path.join(out_dir, "out"), "--locks", "local"])

        ours, said = best([LGDB, "merge", catalogue, os.path.join(out_dir, "out")], fresh_database)
        records = sum(int(line.split(":")[1].split()[0]) for line in said.splitlines())
        theirs, _ = best(["sqlite3", peer], fresh_peer, script)
        rows = sum(int(run(["sqlite3", peer, f'SELECT count(*) FROM "{t}"'])) for t in tables)
        if rows != records:
            sys.exit(f"the two hold different numbers of records: lgdb {records}, sqlite3 {rows}")
        print(f"{records} records, {ORIGINS} origins")
        print(f"{'merge into an empty database':<44} lgdb {ours:8.3f} s   sqlite3 {theirs:8.3f} s   "
              f"{ours / theirs:5.2f}x   (target <= {TARGET}x)   lgdb {records / ours:,.0f} records/s")


if __name__ == "__main__":
    main()
