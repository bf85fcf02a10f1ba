#!/usr/bin/env python3
"""Turns the JSON output of one or more runs of drelm_bench into Markdown tables: for
each script function the median nanoseconds per call through the library, the median
for the same SDL calls made directly, and the median of the ratio of the two, each pair
measured side by side in the same repetitions. The medians are taken over every
repetition of every run given; runs made in different windows (the big-disc set) get
tables of their own, and so do the whole frames of a script (the frame-loop set) on each
video driver, with the peak memory of their frame loops."""

import json
import os
import statistics
import sys


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown"


def nanoseconds(value):
    if value >= 1000:
        return f"{value:,.0f}"
    return f"{value:.1f}"


def repetitions_by_benchmark(reports):
    """The repetitions of each benchmark, in the order in which the benchmarks were
    registered; random interleaving writes them in no particular order."""
    found = {}
    for report in reports:
        for entry in report["benchmarks"]:
            if entry.get("run_type") != "iteration":
                continue
            # "drawCircle r=50/min_time:2.000/real_time" is the benchmark "drawCircle r=50".
            name = entry["run_name"].split("/")[0]
            found.setdefault(name, (entry["family_index"], []))[1].append(entry)
    return [(name, runs) for name, (_, runs) in sorted(found.items(), key=lambda item: item[1][0])]


def median(runs, counter):
    return statistics.median(run[counter] for run in runs)


def report_set(reports):
    """The tables of the runs made in one window; gives the pairs over the bound in time,
    as (function, [what])."""
    context = reports[0]["context"]
    benchmarks = repetitions_by_benchmark(reports)
    counts = sorted({len(runs) for _, runs in benchmarks})
    print(f"CPU: {cpu_model()}, {os.cpu_count()} cores; "
          f"SDL {context.get('sdl_version', '?')} ({context.get('sdl_video_driver', '?')} video, "
          f"{context.get('sdl_renderer', '?')} renderer on {context.get('gl_renderer', '?')}); "
          f"window {context.get('window', '?')}")
    print(f"Medians of {'/'.join(str(count) for count in counts)} repetitions in {len(reports)} runs; "
          "in each repetition the library and the direct calls take turns.")
    print()
    print("| function | library ns/call | direct SDL ns/call | ratio |")
    print("|---|---:|---:|---:|")
    short = []
    for name, runs in benchmarks:
        library = nanoseconds(median(runs, "library_ns"))
        if "sdl_ns" in runs[0]:
            direct = nanoseconds(median(runs, "sdl_ns"))
            ratio = median(runs, "ratio")
            if ratio > RATIO_BOUND:
                short.append((name, [f"time {ratio:.3f}"]))
            ratio = f"{ratio:.3f}"
        else:
            direct = "no SDL call"
            ratio = "-"
        print(f"| {name} | {library} | {direct} | {ratio} |")

    discs = [(name, runs, int(context[f"points {name}"])) for name, runs in benchmarks
             if f"points {name}" in context]
    if discs:
        print()
        print("| disc | points plotted | library ns/point | direct SDL ns/point |")
        print("|---|---:|---:|---:|")
        for name, runs, points in discs:
            print(f"| {name} | {points:,} | {median(runs, 'library_ns') / points:.1f} | "
                  f"{median(runs, 'sdl_ns') / points:.1f} |")

    memory = sorted(key for key in context if key.startswith("memory "))
    if memory:
        print()
        print("| memory, as the first run measured it | |")
        print("|---|---:|")
        for key in memory:
            print(f"| {key[len('memory '):]} | {context[key]} |")
    return short


# The bound of every frame and pair: the library costs at most this much of the direct SDL
# calls in time, and in peak memory at most this much of theirs or PEAK_ALLOWANCE_MIB above.
RATIO_BOUND = 1.10
PEAK_ALLOWANCE_MIB = 8


def frame_peak(reports, label, side):
    """The median over the runs of the peak resident size of a frame loop, in MiB, or None:
    the context holds "N MiB peak over M frames"."""
    key = f"memory {label} ({side})"
    peaks = [int(report["context"][key].split()[0]) for report in reports if key in report["context"]]
    return statistics.median(peaks) if peaks else None


def mib(peak):
    return f"{peak:,.0f} MiB" if peak is not None else "-"


def shortfalls_of_frame(ratio, library_peak, direct_peak):
    """What of a frame's row is over the bound, as words for the list after the tables."""
    found = []
    if ratio > RATIO_BOUND:
        found.append(f"time {ratio:.3f}")
    if (library_peak is not None and direct_peak is not None and
            library_peak > max(RATIO_BOUND * direct_peak, direct_peak + PEAK_ALLOWANCE_MIB)):
        found.append(f"peak {library_peak:,.0f} MiB against {direct_peak:,.0f} MiB")
    return found


def report_frames(reports):
    """The table of the whole frames of a script (the frame-loop set) on one video driver;
    gives the rows over the bound, as (frame, [what])."""
    context = reports[0]["context"]
    benchmarks = repetitions_by_benchmark(reports)
    counts = sorted({len(runs) for _, runs in benchmarks})
    print(f"Frames on the {context.get('sdl_video_driver', '?')} video driver, "
          f"{context.get('sdl_renderer', '?')} renderer on {context.get('gl_renderer', '?')}; "
          f"window {context.get('window', '?')}")
    print(f"Medians of {'/'.join(str(count) for count in counts)} rounds in {len(reports)} runs, each round "
          "a batch of frames through the library and one of the direct calls; the peaks are the medians "
          "over the runs.")
    print()
    print("| frame | library ms/frame | direct SDL ms/frame | ratio | peak, library | peak, direct SDL |")
    print("|---|---:|---:|---:|---:|---:|")
    short = []
    for name, runs in benchmarks:
        ratio = median(runs, "ratio")
        library_peak = frame_peak(reports, name, "library")
        direct_peak = frame_peak(reports, name, "direct SDL")
        print(f"| {name} | {median(runs, 'library_ns') / 1e6:.2f} | {median(runs, 'sdl_ns') / 1e6:.2f} | "
              f"{ratio:.3f} | {mib(library_peak)} | {mib(direct_peak)} |")
        found = shortfalls_of_frame(ratio, library_peak, direct_peak)
        if found:
            short.append((name, found))
    return short


def set_of(report):
    """The window of a run, whether it timed whole frames, and its video driver."""
    context = report["context"]
    return context.get("window"), context.get("bench_set", ""), context.get("sdl_video_driver")


def main(paths):
    reports = []
    for path in paths:
        with open(path, encoding="utf-8") as results:
            text = results.read()
        if text.strip():  # a run whose filter left nothing of its set writes nothing
            reports.append(json.loads(text))
    sets = []
    for report in reports:
        if set_of(report) not in sets:
            sets.append(set_of(report))
    printed = False
    shortfalls = []
    for chosen_set in sets:
        chosen = [report for report in reports if set_of(report) == chosen_set]
        if not repetitions_by_benchmark(chosen):
            continue  # a filter left nothing of this set
        if printed:
            print()
        if chosen_set[1] == "frame-loop":
            where = f"frames on {chosen_set[2]}"
            short = report_frames(chosen)
        else:
            where = f"calls in a {chosen_set[0]} window"
            short = report_set(chosen)
        shortfalls.append((where, short))
        printed = True
    report_shortfalls(shortfalls)


def report_shortfalls(shortfalls):
    """After the tables, what is over the bound, set by set (each driver's frames)."""
    if not shortfalls:
        return
    print()
    print(f"Over {RATIO_BOUND:.2f} of the direct SDL calls in time, or in peak memory over "
          f"{RATIO_BOUND:.2f} of theirs and {PEAK_ALLOWANCE_MIB} MiB above it:")
    print()
    for where, short in shortfalls:
        listed = "; ".join(f"{name} ({', '.join(found)})" for name, found in short) or "nothing"
        print(f"- {where}: {listed}")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: report.py RESULTS.json...")
    main(sys.argv[1:])
