#!/usr/bin/python3
"""brisko-clean on a list past 3 GiB: how long each run takes and its peak memory, against
the file's size.

Usage: big_list.py BUILD_DIR   (BRISKO_BIG_LIST_SIZE addresses, default the largest of
BRISKO_BENCH_SIZES when that is given, else 140,000,000: about 3.2 GB). Skips with a message when the disk or the memory lacks room. Removes what it wrote
when it ends.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
CLEAN = os.path.join(BUILD, "src", "app", "brisko-clean")
GEN = os.path.join(BUILD, "bench", "gen_list")
QUICK = os.environ.get("BRISKO_BENCH_SIZES", "").split()  # a quick run's sizes
SIZE = int(os.environ.get("BRISKO_BIG_LIST_SIZE",
                          max(QUICK, key=int) if QUICK else "140000000"))
BYTES_PER_ADDRESS = 24


def available_memory():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


def run(words, source, folder):
    """Seconds and peak memory of one brisko-clean run, and what it said."""
    out = os.path.join(folder, "out.txt")
    command = ["/usr/bin/time", "-f", "%e %M", CLEAN, *words, "-o", out, source]
    started = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True)
    seconds = time.monotonic() - started
    if done.returncode != 0:
        sys.exit(f"big_list: brisko-clean {' '.join(words)} failed: {done.stderr.strip()}")
    lines = done.stderr.replace("\r", "\n").strip().splitlines()
    peak = int(lines[-1].split()[1]) * 1024
    said = [line for line in lines[:-1] if line.startswith("Successfully wrote")]
    kept = os.path.getsize(out)
    os.unlink(out)
    return seconds, peak, kept, said[-1] if said else ""


def main():
    need = SIZE * BYTES_PER_ADDRESS * 2  # the list and what is saved
    if shutil.disk_usage(BUILD).free < need:
        print(f"big_list: skipped: {need / 1e9:.0f} GB of free disk needed")
        return 0
    if available_memory() < SIZE * BYTES_PER_ADDRESS * 3:
        print(f"big_list: skipped: {SIZE * BYTES_PER_ADDRESS * 3 / 1e9:.0f} GB of free memory "
              "needed")
        return 0
    folder = tempfile.mkdtemp(prefix="big-list-", dir=BUILD)
    try:
        source = os.path.join(folder, "big.txt")
        subprocess.run([GEN, str(SIZE), "20261214", source], check=True)
        size = os.path.getsize(source)
        print(f"\nbrisko-clean on one list of {SIZE:,} addresses ({size / 2**30:.2f} GiB)")
        print("| run | seconds | peak memory | of the file | saved | said |")
        print("| --- | --- | --- | --- | --- | --- |")
        for words in ([], ["-d"], ["-d", "-V"], ["-s", "asc"]):
            seconds, peak, kept, said = run(words, source, folder)
            print(f"| {' '.join(words) or 'load and save'} | {seconds:.1f} | "
                  f"{peak / 2**30:.2f} GiB | {peak / size:.2f} | {kept / 2**30:.2f} GiB | "
                  f"{said} |", flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
