"""Columns into pandas: the liblg package's to_pandas on the generator's 2,000,000 arrivals, beside
pandas.read_fwf of the same table file (the peer) and the library's own loop reading the same fields into
arrays (the floor, bench_columns --floor, a process of its own), with the ratios and the peak memory of
to_pandas.  Then a subset keeping about 0.1% of the rows and the three-way join of origin, assoc and arrival,
each into a frame.

Usage: /usr/bin/python3 bench/python_columns.py [BUILD_DIR]   (PYTHONPATH=BUILD_DIR/python, set here when
unset).  LG_BENCH_COLUMNS_ORIGINS sets the origins generated (ten arrivals each; default 200000).  Times are the
first call and the best of the repeats after it, in one process, after the imports."""
import os
import pathlib
import subprocess
import sys
import tempfile
import time
import tracemalloc

HERE = pathlib.Path(__file__).resolve().parent
BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else HERE.parent / "build").resolve()
sys.path.insert(0, str(BUILD / "python"))

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

import liblg  # noqa: E402

REPEATS = 5
COLUMNS = ["sta", "time", "amp"]


def timed(call, repeats=REPEATS):
    """(first seconds, best seconds of the repeats after it, the last result)."""
    start = time.perf_counter()
    result = call()
    first = time.perf_counter() - start
    best = float("inf")
    for _ in range(repeats):
        del result
        start = time.perf_counter()
        result = call()
        best = min(best, time.perf_counter() - start)
    return first, best, result


def peak_beyond(call):
    """(the traced peak during the call, the result): tracemalloc's peak, which numpy's buffers count in."""
    tracemalloc.start()
    tracemalloc.reset_peak()
    result = call()
    _, peak = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    return peak, result


def colspecs(table, names):
    """Where each field lies in a record: the schema's widths, one blank between fields."""
    spans, at = {}, 0
    for field in table.fields:
        spans[field.name] = (at, at + field.width)
        at += field.width + 1
    return [spans[n] for n in names]


def floor(database):
    program = BUILD / "bench" / "bench_columns"
    out = subprocess.run([str(program), "--floor", str(database)], check=True, capture_output=True, text=True).stdout
    figures = {}
    for line in out.splitlines():
        words = line.split()
        if words and words[0] == "floor":
            figures[words[1]] = (float(words[4]), float(words[2]))  # (first, best)
    return figures


def row(what, first, best, note=""):
    print(f"  {what:<58} {first * 1e3:9.1f} ms {best * 1e3:9.1f} ms  {note}")


def main():
    origins = int(os.environ.get("LG_BENCH_COLUMNS_ORIGINS", "200000"))
    with tempfile.TemporaryDirectory(prefix="lgbenchpy.") as tmp:
        database = pathlib.Path(tmp) / "big"
        subprocess.run([str(BUILD / "examples" / "lggen"), "--origins", str(origins), str(database)], check=True,
                       stdout=subprocess.DEVNULL)
        db = liblg.open(database)
        arrival = db["arrival"]
        n = len(arrival)
        print(f"python_columns: {n} arrivals, pandas {pd.__version__}, numpy {np.__version__}, "
              f"{os.cpu_count()} processors; first call, then best of {REPEATS}")
        print(f"  {'':<58} {'first':>12} {'best':>12}")

        f3 = timed(lambda: arrival.to_pandas(COLUMNS))
        row("to_pandas sta, time, amp", *f3[:2])
        f2 = timed(lambda: arrival.to_pandas(["time", "amp"]))
        row("to_pandas time, amp", *f2[:2])
        f1 = timed(lambda: arrival.to_pandas(["sta"]))
        row("to_pandas sta", *f1[:2])
        best3, best2, best1 = f3[1], f2[1], f1[1]
        floors = floor(database)
        for key, what in (("sta,time,amp", "floor: dbread_columns sta, time, amp (C)"),
                          ("time,amp", "floor: dbread_columns time, amp (C)"),
                          ("sta", "floor: dbread_columns sta (C)")):
            row(what, *floors[key])

        specs = colspecs(arrival, COLUMNS)
        path = f"{database}.arrival"
        fwf = timed(lambda: pd.read_fwf(path, colspecs=specs, names=COLUMNS, header=None), repeats=0)
        row("pandas.read_fwf sta, time, amp (once)", fwf[0], fwf[0])
        frame = f3[2]
        same = (fwf[2]["sta"].astype(str).equals(frame["sta"]) and np.allclose(fwf[2]["time"], frame["time"])
                and np.allclose(fwf[2]["amp"].where(fwf[2]["amp"] != -1), frame["amp"], equal_nan=True))
        print(f"  read_fwf's frame and to_pandas' agree: {same}")

        # Peak memory of the call, beside what the frame holds.
        del frame, f3, f2, f1
        peak, frame = peak_beyond(lambda: arrival.to_pandas(COLUMNS))
        deep = int(frame.memory_usage(deep=True).sum())
        shallow = int(frame.memory_usage(deep=False).sum())
        distinct = frame["sta"].nunique()
        strings = sum(sys.getsizeof(s) for s in set(frame["sta"]))
        held = shallow + strings  # the frame's arrays and its distinct strings, each counted once
        print(f"  memory of to_pandas sta, time, amp: traced peak {peak / 2**20:.1f} MiB; frame "
              f"memory_usage(deep=True) {deep / 2**20:.1f} MiB (each row's string counted, {distinct} distinct "
              f"shared), arrays and distinct strings {held / 2**20:.1f} MiB")
        del frame

        # A subset keeping about 0.1% of the rows, and the three-way join, each into a frame.
        amp = arrival.to_numpy(["amp"])["amp"]
        threshold = float(np.nanquantile(amp, 0.999))
        expression = f"amp > {threshold:.3f}"
        sub = timed(lambda: arrival.where(expression).to_pandas(), repeats=2)
        row(f"where({expression}).to_pandas(), {len(sub[2])} rows", *sub[:2])
        del sub
        origin = db["origin"]
        join = timed(lambda: origin.join("assoc").join("arrival"), repeats=1)
        view = join[2]
        row(f"origin.join(assoc).join(arrival), {len(view)} rows", *join[:2])
        whole = timed(lambda: view.to_pandas(), repeats=1)
        row(f"  its to_pandas(), {whole[2].shape[1]} columns", *whole[:2])
        del whole, view, join
        both = timed(lambda: origin.join("assoc").join("arrival").to_pandas(), repeats=0)
        row("origin.join(assoc).join(arrival).to_pandas() (once)", both[0], both[0])
        del both

        print("ratios in this run (best of each; targets in brackets):")
        print(f"  read_fwf / to_pandas sta, time, amp                 {fwf[0] / best3:8.1f}  [>= 30]")
        print(f"  to_pandas time, amp / floor time, amp               {best2 / floors['time,amp'][1]:8.2f}  [<= 2]")
        print(f"  to_pandas sta, time, amp / floor sta, time, amp     {best3 / floors['sta,time,amp'][1]:8.2f}")
        print(f"  to_pandas sta (the text column alone) / floor sta   {best1 / floors['sta'][1]:8.2f}")
        print(f"  to_pandas sta, time, amp - to_pandas time, amp      {(best3 - best2) * 1e3:8.1f} ms"
              "  (the text column's cost)")
        print(f"  traced peak / frame memory_usage(deep=True)         {peak / deep:8.2f}  [<= 1.25]")
        print(f"  traced peak / arrays and distinct strings           {peak / held:8.2f}")
        db.close()


if __name__ == "__main__":
    main()
