#!/usr/bin/python3
"""Brisko over many files: brisko-clean on one machine against brisko.dask on a cluster of 1
and 2 worker processes on 127.0.0.1, and the recipe a data engineer would write without Brisko
(a Dask DataFrame: str.lower and drop_duplicates, str.match with the classic pattern, and
python3-email-validator applied to each row for today's rules) on 10M of the addresses, its
per-row validation timed on a sample and extrapolated.

Usage: dask_bench.py BUILD_DIR   (BRISKO_DASK_BENCH_SIZE addresses, default the largest of
BRISKO_BENCH_SIZES when that is given, else 100,000,000, in BRISKO_DASK_BENCH_FILES files,
default 64). Skips with a message when the disk lacks room.
Removes what it wrote when it ends. Prints seconds and addresses a second.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SRC = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(BUILD, "src", "python"))
CLEAN = os.path.join(BUILD, "src", "app", "brisko-clean")
GEN = os.path.join(BUILD, "bench", "gen_list")
QUICK = os.environ.get("BRISKO_BENCH_SIZES", "").split()  # a quick run's sizes
SIZE = int(os.environ.get("BRISKO_DASK_BENCH_SIZE",
                          max(QUICK, key=int) if QUICK else "100000000"))
FILES = int(os.environ.get("BRISKO_DASK_BENCH_FILES", "64"))
RECIPE_SIZE = min(SIZE, 10_000_000)
SAMPLE = 100_000  # rows given to email-validator, the rest extrapolated
BYTES_PER_ADDRESS = 24


def address_pattern():
    text = open(os.path.join(SRC, "..", "src", "steps", "pattern_matcher.cpp")).read()
    body = text[text.index("addressPattern()"):]
    body = body[: body.index(";")]
    return "".join(p.replace("\\\\", "\\") for p in re.findall(r'"((?:[^"\\]|\\.)*)"', body))


def timed(what, run):
    started = time.monotonic()
    result = run()
    seconds = time.monotonic() - started
    return seconds, result


def split(source, folder, files):
    """The generated list dealt into files of about equal size, in order, each cut at a line
    end; read a block at a time."""
    size = os.path.getsize(source)
    paths = []
    with open(source, "rb") as f:
        for i in range(files):
            path = os.path.join(folder, f"list-{i:03d}.txt")
            with open(path, "wb") as out:
                left = size * (i + 1) // files - f.tell()
                while left > 0:
                    block = f.read(min(left, 64 << 20))
                    if not block:
                        break
                    out.write(block)
                    left -= len(block)
                if i + 1 < files:
                    out.write(f.readline())  # to the end of the line
            paths.append(path)
    return paths


def clean_alone(paths, words, folder):
    """brisko-clean writing what brisko.dask writes: the list and the removed addresses."""
    out, removed = os.path.join(folder, "clean.txt"), os.path.join(folder, "removed.csv")
    command = ["/usr/bin/time", "-f", "%M", CLEAN, "-q", *words, "-o", out, "-r", removed,
               *paths]
    seconds, done = timed("", lambda: subprocess.run(command, capture_output=True, text=True,
                                                     check=True))
    peak = int(done.stderr.strip().splitlines()[-1]) * 1024
    os.unlink(out)
    os.unlink(removed)
    return seconds, peak


def on_dask(paths, words, folder, workers):
    import brisko.dask
    from distributed import Client, LocalCluster
    out = os.path.join(folder, f"dask-{workers}")
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      host="127.0.0.1", dashboard_address=None, memory_limit="10GB",
                      local_directory=folder) as cluster, Client(cluster) as client:
        seconds, summary = timed("", lambda: brisko.dask.clean(paths, words,
                                                               client=client).write(out))
    shutil.rmtree(out)
    return seconds, summary


def recipe(paths, folder):
    """What a data engineer would write without Brisko, on the first RECIPE_SIZE addresses."""
    import dask.dataframe as dd
    from distributed import Client, LocalCluster
    from email_validator import EmailNotValidError, validate_email
    pattern = address_pattern()
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, local_directory=folder) as cluster, \
            Client(cluster):
        df = dd.read_csv(paths, header=None, names=["email"], dtype=str, sep="\t",
                         quoting=3, keep_default_na=False, blocksize="64MB")
        dupes, kept = timed("", lambda: df.email.str.lower().drop_duplicates().count().compute())
        match, valid = timed("", lambda: df.email.str.match(pattern, case=False).sum().compute())
    sample = []
    with open(paths[0], encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            sample.append(line.rstrip("\n"))
            if len(sample) == SAMPLE:
                break

    def per_row():
        good = 0
        for address in sample:
            try:
                validate_email(address, check_deliverability=False, allow_smtputf8=True)
                good += 1
            except (EmailNotValidError, UnicodeError):
                pass
        return good

    rows, _ = timed("", per_row)
    return dupes, match, rows / len(sample)


def main():
    need = SIZE * BYTES_PER_ADDRESS * 4  # the lists, the outputs, what Dask spills
    if shutil.disk_usage(BUILD).free < need:
        print(f"dask_bench: skipped: {need / 1e9:.0f} GB of free disk needed for "
              f"{SIZE:,} addresses")
        return 0
    folder = tempfile.mkdtemp(prefix="dask-bench-", dir=BUILD)
    try:
        source = os.path.join(folder, "all.txt")
        subprocess.run([GEN, str(SIZE), "20261214", source], check=True)
        paths = split(source, folder, FILES)
        os.unlink(source)
        size = sum(os.path.getsize(p) for p in paths)
        print(f"\nbrisko.dask: {SIZE:,} addresses ({size / 1e9:.2f} GB) in {len(paths)} files")
        print("| run | -d -V | --validate=current |")
        print("| --- | --- | --- |")
        rows = {}
        for words in (["-d", "-V"], ["--validate=current"]):
            seconds, peak = clean_alone(paths, words, folder)
            rows.setdefault("brisko-clean", []).append(f"{seconds:.1f} s ({peak / 1e9:.1f} GB)")
            for workers in (1, 2):
                seconds, _ = on_dask(paths, words, folder, workers)
                rows.setdefault(f"brisko.dask, {workers} worker{'s' * (workers > 1)}", []).append(
                    f"{seconds:.1f} s")
        for name, cells in rows.items():
            print(f"| {name} | {' | '.join(cells)} |")
        count, parts = 0, []
        for p in paths:  # the first files holding RECIPE_SIZE addresses
            parts.append(p)
            with open(p, "rb") as f:
                count += f.read().count(b"\n")
            if count >= RECIPE_SIZE:
                break
        dupes, match, per_row = recipe(parts, folder)
        current, _ = on_dask(parts, ["--validate=current"], folder, 2)
        print(f"\nthe recipe on {count:,} addresses (Dask DataFrame, 2 workers): str.lower + "
              f"drop_duplicates {dupes:.1f} s; str.match with the classic pattern {match:.1f} s; "
              f"email-validator per row {per_row * 1e6:.1f} us an address, {per_row * count:.0f} s "
              f"extrapolated ({per_row * SIZE / 3600:.1f} h for all {SIZE:,}); brisko.dask "
              f"--validate=current on the same files {current:.1f} s "
              f"({per_row * count / current:.0f} times the per-row recipe)")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
