#!/usr/bin/python3
"""A first look at a database: where its earthquakes and stations are, and how
its arrival times grow with distance against the IASP91 travel times.

    /usr/bin/python3 examples/python/first_look.py [DATABASE [OUTPUT_DIR]]

DATABASE is examples/demo/demo unless given, OUTPUT_DIR the current folder;
writes origins_map.png and travel_times.png there.  docs/python.md builds
this script step by step.
"""
import argparse
import os

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import liblg  # noqa: E402

# The travel-time curves drawn: the regional branches (Pn, Sn) where the
# first arrivals of nearby stations travel, the mantle P and S, and P
# diffracted along the core beyond about 100 degrees.
CURVES = [("Pn", "tab:blue", "--"), ("P", "tab:blue", "-"), ("Pdiff", "tab:blue", ":"),
          ("Sn", "tab:red", "--"), ("S", "tab:red", "-")]
PHASE_COLOURS = {"P": "tab:blue", "S": "tab:red"}


def read(path):
    """The origins, stations and picks of the database, nulls dropped."""
    with liblg.open(path) as db:
        origins = db["origin"].to_pandas(["orid", "lat", "lon", "depth", "mb"])
        stations = db["site"].to_pandas(["sta", "lat", "lon"])
        picks = db["origin"].join("assoc").join("arrival").to_pandas(
            ["orid", "phase", "delta", "origin.time", "arrival.time"])
    origins = origins.dropna(subset=["lat", "lon", "depth"])
    stations = stations.dropna(subset=["lat", "lon"])
    picks["travel"] = picks["arrival.time"] - picks["origin.time"]
    picks = picks.dropna(subset=["phase", "delta", "travel"])
    return origins, stations, picks


def plot_map(origins, stations, path):
    fig, ax = plt.subplots(figsize=(10, 5.5))
    dots = ax.scatter(origins["lon"], origins["lat"], c=origins["depth"], cmap="viridis_r",
                      s=60, edgecolors="black", linewidths=0.5, zorder=3)
    fig.colorbar(dots, ax=ax, label="depth (km)", shrink=0.8)
    ax.scatter(stations["lon"], stations["lat"], marker="^", s=70, facecolors="white",
               edgecolors="black", zorder=2, label="station")
    for s in stations.itertuples():
        ax.annotate(s.sta, (s.lon, s.lat), xytext=(4, 4), textcoords="offset points", fontsize=7)
    ax.set(xlim=(-180, 180), ylim=(-90, 90), xlabel="longitude (°)", ylabel="latitude (°)",
           title=f"{len(origins)} origins and {len(stations)} stations")
    ax.set_aspect("equal")
    ax.grid(linewidth=0.3)
    ax.legend(loc="lower left")
    fig.savefig(path, dpi=120, bbox_inches="tight")
    plt.close(fig)


def plot_travel_times(picks, depth, path):
    fig, ax = plt.subplots(figsize=(9, 6))
    for phase, group in picks.groupby("phase"):
        ax.scatter(group["delta"], group["travel"], s=18, color=PHASE_COLOURS.get(phase, "grey"),
                   label=f"{phase} picks ({len(group)})", zorder=3)
    distances = np.linspace(0, max(picks["delta"].max() * 1.05, 20), 400)
    for phase, colour, style in CURVES:
        ax.plot(distances, liblg.travel_time(phase, distances, depth), color=colour, linestyle=style, linewidth=1,
                label=f"IASP91 {phase}")
    ax.set(xlabel="distance (°)", ylabel="arrival time - origin time (s)",
           title="Travel times of the associated picks")
    ax.set_xlim(left=0)
    ax.set_ylim(bottom=0)
    ax.grid(linewidth=0.3)
    ax.legend(fontsize=8, title=f"curves for a source {depth:.0f} km deep\n(the median origin depth)",
              title_fontsize=8)
    fig.savefig(path, dpi=120, bbox_inches="tight")
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("database", nargs="?", default="examples/demo/demo")
    parser.add_argument("output", nargs="?", default=".", help="the folder the pictures are written to")
    args = parser.parse_args()
    origins, stations, picks = read(args.database)
    if origins.empty or picks.empty:
        parser.error(f"{args.database} has no origins with associated arrivals")
    os.makedirs(args.output, exist_ok=True)
    map_png = os.path.join(args.output, "origins_map.png")
    times_png = os.path.join(args.output, "travel_times.png")
    plot_map(origins, stations, map_png)
    # The curves for the depth typical of the database: its origins' median.
    plot_travel_times(picks, float(origins["depth"].median()), times_png)
    print(map_png)
    print(times_png)


if __name__ == "__main__":
    main()
