"""The package from several Python threads at once: reads, views and appends on one database."""
import gc
import threading

import liblg


def run_threads(count, work):
    errors = []

    def guarded(k):
        try:
            work(k)
        except BaseException as e:  # reported below, with the thread's number
            errors.append((k, e))

    threads = [threading.Thread(target=guarded, args=(k,)) for k in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []


def test_reads_and_views_from_several_threads_agree(demo):
    with liblg.open(demo) as db:
        frame = db["arrival"].to_pandas()
        joined = db["origin"].join("assoc").join("arrival").to_pandas(["orid", "arid", "delta"])
        strong = list(db["origin"].where("mb > 4").to_pandas(["orid"])["orid"])

        def work(k):
            for _ in range(20):
                assert db["arrival"].to_pandas().equals(frame)
                assert db["origin"].join("assoc").join("arrival").to_pandas(["orid", "arid", "delta"]).equals(joined)
                assert list(db["origin"].where("mb > 4").to_pandas(["orid"])["orid"]) == strong
                gc.collect()  # views let go of on this thread are freed by whichever thread comes next

        run_threads(8, work)


def test_appends_beside_readers_lose_nothing(demo):
    with liblg.open(demo, "r+") as db:
        site = db["site"]
        count = len(site)
        added = []

        def work(k):
            if k < 2:
                for n in range(25):
                    added.extend(site.append({"sta": f"T{k}{n:02d}", "ondate": 2024001}))
            else:
                for _ in range(25):
                    frame = site.to_pandas(["sta"])
                    # A read sees whole records: every station text is one written.
                    assert frame["sta"].notna().all()

        run_threads(6, work)
        assert sorted(added) == list(range(count, count + 50))
        stations = set(site.to_pandas(["sta"])["sta"])
        assert {f"T{k}{n:02d}" for k in range(2) for n in range(25)} <= stations


def test_closing_waits_for_a_read_in_another_thread(demo):
    db = liblg.open(demo)
    started = threading.Event()
    results = []

    def reader():
        started.set()
        for _ in range(50):
            try:
                results.append(len(db["arrival"].to_pandas()))
            except liblg.Error as e:
                assert "is closed" in str(e)
                return

    t = threading.Thread(target=reader)
    t.start()
    started.wait()
    db.close()
    t.join()
    assert all(n == results[0] for n in results)
