"""brisko.dask: brisko-clean's run over many list files on a Dask cluster, with the same result
as brisko-clean run on the files as one list: the same entries kept, in the same order, and
every removal with the same step, file, line and reason.

    python3 -m brisko.dask --scheduler tcp://10.0.0.5:8786 -d -V --sort asc \\
        lists/*.txt -o cleaned/

writes into cleaned/: part-00000.txt, part-00001.txt, ... whose concatenation in name order is
the cleaned list; removed-00000.csv, ... whose concatenation is brisko-clean's -r file; and
summary.json. From Python:

    from distributed import Client
    import brisko.dask
    run = brisko.dask.clean(["a.txt", "b.txt"], steps=["-d", "-V"], client=Client(address))
    run.write("cleaned/")

Each file is loaded by a worker as brisko-clean loads it. Steps that judge each entry alone
(validation, keyword filters, suppression, domain checks) run where the entries are; duplicate
removal files every entry's key by a hash into buckets and keeps the first by file and line;
the sort deals entries into ranges of keys and sorts each range. Entries move between workers
only through Dask, which spills them to disk under its memory limits and computes again
whatever a lost worker held.
"""
from __future__ import annotations

import bisect
import json
import os
import sys
import time
import uuid
import zlib
from dataclasses import dataclass
from typing import List, Optional, Sequence

from . import _brisko

# Buckets of keys for duplicate removal and ranges for the sort: enough for the work to spread
# over every worker's threads, few enough that each is worth a task.
_MIN_BUCKETS = 4
_SAMPLES_PER_PART = 200


@dataclass
class Part:
    """The entries of one input file: their texts and lines, and what the steps decided."""

    index: int
    addresses: List[bytes]
    lines: List[int]
    steps: List[Optional[str]]
    reasons: List[Optional[str]]


def _load(path: str, index: int, plain: bool) -> Part:
    addresses, lines = _brisko.load_list(path, plain)
    n = len(addresses)
    return Part(index, addresses, lines, [None] * n, [None] * n)


def _alive(part: Part) -> List[int]:
    """The entries no step removed. An entry "**" (the list's own mark of a removed entry) is
    none of them: brisko-clean never writes it, nor lists it as removed."""
    return [i for i, step in enumerate(part.steps)
            if step is None and part.addresses[i] != b"**"]


def _entry_step(part: Part, words: Sequence[str], only: int) -> Part:
    """Runs step `only` of words over the entries no step has removed yet."""
    alive = _alive(part)
    _, steps, reasons, _, _ = _brisko.run_steps([part.addresses[i] for i in alive], words, only)
    new_steps, new_reasons = list(part.steps), list(part.reasons)
    for k, i in enumerate(alive):
        if steps[k] is not None:
            new_steps[i], new_reasons[i] = steps[k], reasons[k]
    return Part(part.index, part.addresses, part.lines, new_steps, new_reasons)


def _bucket_keys(part: Part, buckets: int) -> List[list]:
    """Every entry left as (key, part, entry, line), dealt into buckets by the key's hash."""
    alive = _alive(part)
    keys = _brisko.dedupe_key([part.addresses[i] for i in alive])
    out: List[list] = [[] for _ in range(buckets)]
    for key, i in zip(keys, alive):
        out[zlib.crc32(key) % buckets].append((key, part.index, i, part.lines[i]))
    return out


def _bucket_losers(parts: int, *pieces: list) -> List[list]:
    """The duplicates of one bucket, by part: (entry, first part, first line) for every entry
    whose key an entry earlier by part and position holds."""
    first = {}
    losers: List[list] = [[] for _ in range(parts)]
    for piece in sorted(pieces, key=lambda p: p[0][1] if p else -1):
        for key, part, entry, line in piece:
            kept = first.get(key)
            if kept is None:
                first[key] = (part, line)
            else:
                losers[part].append((entry, kept[0], kept[1]))
    return losers


def _take(losers: List[list], part: int) -> list:
    return losers[part]


def _mark_duplicates(part: Part, names: Optional[List[str]], *losers: list) -> Part:
    steps, reasons = list(part.steps), list(part.reasons)
    for piece in losers:
        for entry, first_part, first_line in piece:
            steps[entry] = "duplicates"
            reasons[entry] = _brisko.duplicate_reason(
                first_line, names[first_part] if names else None)
    return Part(part.index, part.addresses, part.lines, steps, reasons)


def _sample_keys(part: Part) -> List[tuple]:
    alive = _alive(part)
    step = max(1, len(alive) // _SAMPLES_PER_PART)
    return [(part.addresses[i], part.index, i) for i in alive[::step]]


def _ranges(part: Part, bounds: List[tuple]) -> List[list]:
    """The entries left, as (key, part, entry), dealt into the ranges bounds make."""
    out: List[list] = [[] for _ in range(len(bounds) + 1)]
    for i in _alive(part):
        item = (part.addresses[i], part.index, i)
        out[bisect.bisect_right(bounds, item)].append(item)
    return out


def _sorted_range(descending: bool, *pieces: list) -> List[bytes]:
    items = [item for piece in pieces for item in piece]
    if descending:
        # Larger keys first; entries of equal keys in list order.
        items.sort(key=lambda t: (t[1], t[2]))
        items.sort(key=lambda t: t[0], reverse=True)
    else:
        items.sort()
    return [key for key, _, _ in items]


def _replace(path: str, data: bytes) -> None:
    """Writes data to path whole or not at all: a temporary file beside it, synced, renamed."""
    temporary = f"{path}.{uuid.uuid4().hex}.tmp"
    try:
        with open(temporary, "wb") as f:
            f.write(data)
            f.flush()
            os.fdatasync(f.fileno())
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def _write_list(path: str, addresses: List[bytes], line_end: bytes) -> int:
    _replace(path, b"".join(a + line_end for a in addresses))
    return len(addresses)


def _kept(part: Part) -> List[bytes]:
    return [part.addresses[i] for i in _alive(part)]


def _write_removed(path: str, part: Part, names: Optional[List[str]], header: bool) -> int:
    removed = [i for i, step in enumerate(part.steps) if step is not None]
    rows = _brisko.removed_rows(
        names[part.index] if names else None, [part.lines[i] for i in removed],
        [part.addresses[i] for i in removed], [part.steps[i] for i in removed],
        [part.reasons[i] for i in removed], header)
    _replace(path, rows)
    return len(removed)


def _count(part: Part) -> dict:
    counts: dict = {}
    for step in part.steps:
        counts[step] = counts.get(step, 0) + 1
    return counts


class CleanRun:
    """A run planned on a cluster: the parts' futures once every step has been given out.
    write() saves the results; counts() says what each step removed."""

    def __init__(self, client, inputs: List[str], words: List[str], plan: List[dict],
                 plain: bool, lf: bool):
        self.client = client
        self.inputs = inputs
        self.words = words
        self.plan = plan
        self.lf = lf
        self.names = inputs if len(inputs) > 1 else None
        self.seconds: List[float] = []
        submit = client.submit
        self.parts = [submit(_load, path, i, plain, pure=False) for i, path in enumerate(inputs)]
        self.order: Optional[str] = None  # "asc" or "desc" once a sort ran
        for k, step in enumerate(plan):
            started = time.monotonic()
            if step["step"] == "duplicates":
                self._duplicates()
            elif step["step"] == "sort":
                self.order = step["order"]
            else:
                self.parts = [submit(_entry_step, p, words, k, pure=False) for p in self.parts]
            self.seconds.append(time.monotonic() - started)

    def _duplicates(self) -> None:
        submit = self.client.submit
        buckets = max(_MIN_BUCKETS, len(self.parts))
        dealt = [submit(_bucket_keys, p, buckets, pure=False) for p in self.parts]
        losers = []
        for b in range(buckets):
            pieces = [submit(_take, d, b, pure=False) for d in dealt]
            losers.append(submit(_bucket_losers, len(self.parts), *pieces, pure=False))
        self.parts = [
            submit(_mark_duplicates, p, self.names,
                   *[submit(_take, bucket, i, pure=False) for bucket in losers], pure=False)
            for i, p in enumerate(self.parts)]

    def _sorted_ranges(self) -> list:
        submit = self.client.submit
        samples = sorted(s for piece in self.client.gather(
            [submit(_sample_keys, p, pure=False) for p in self.parts]) for s in piece)
        ranges = max(1, len(self.parts))
        bounds = [samples[len(samples) * r // ranges] for r in range(1, ranges)] if samples else []
        dealt = [submit(_ranges, p, bounds, pure=False) for p in self.parts]
        descending = self.order == "desc"
        out = [submit(_sorted_range, descending,
                      *[submit(_take, d, r, pure=False) for d in dealt], pure=False)
               for r in range(len(bounds) + 1)]
        return out[::-1] if descending else out

    def counts(self) -> dict:
        """How many entries each step removed (None: kept)."""
        total: dict = {}
        for counts in self.client.gather([self.client.submit(_count, p) for p in self.parts]):
            for step, n in counts.items():
                total[step] = total.get(step, 0) + n
        return total

    def write(self, folder: str) -> dict:
        """Writes the parts, the removed addresses' parts and summary.json into folder (made
        when missing); parts an earlier run left beyond this run's count are removed. Returns
        the summary."""
        os.makedirs(folder, exist_ok=True)
        submit = self.client.submit
        line_end = b"\n" if self.lf else b"\r\n"
        lists = self._sorted_ranges() if self.order else [
            submit(_kept, p, pure=False) for p in self.parts]
        written = [submit(_write_list, os.path.join(folder, f"part-{i:05d}.txt"), kept,
                          line_end, pure=False) for i, kept in enumerate(lists)]
        removed = [submit(_write_removed, os.path.join(folder, f"removed-{i:05d}.csv"), p,
                          self.names, i == 0, pure=False) for i, p in enumerate(self.parts)]
        kept_count = sum(self.client.gather(written))
        removed_count = sum(self.client.gather(removed))
        for name in os.listdir(folder):
            for prefix, count, suffix in (("part-", len(lists), ".txt"),
                                          ("removed-", len(self.parts), ".csv")):
                number = name[len(prefix):-len(suffix)]
                if (name.startswith(prefix) and name.endswith(suffix) and number.isdigit()
                        and int(number) >= count):
                    os.unlink(os.path.join(folder, name))
        counts = self.counts()
        summary = {
            "program": "brisko.dask",
            "version": _brisko.__version__,
            "inputs": self.inputs,
            "entries": kept_count + removed_count,
            "kept": kept_count,
            "removed": removed_count,
            "steps": [{"step": step["step"], "count": counts.get(step["step"], 0)
                       if step["step"] != "sort" else 0, "seconds": round(seconds, 6)}
                      for step, seconds in zip(self.plan, self.seconds)],
        }
        _replace(os.path.join(folder, "summary.json"),
                 (json.dumps(summary, indent=2) + "\n").encode())
        return summary


def _client(client=None, scheduler: Optional[str] = None):
    import distributed
    if client is not None:
        return client
    if scheduler is not None:
        return distributed.Client(scheduler)
    try:
        return distributed.default_client()
    except ValueError:
        raise ValueError("no Dask cluster: give client= or scheduler=, or start a "
                         "distributed.Client first") from None


def clean(inputs: Sequence[str], steps: Sequence[str] = (), *, client=None,
          scheduler: Optional[str] = None, plain: bool = False, lf: bool = False) -> CleanRun:
    """Plans brisko-clean's steps (its option words, as a list) over the list files inputs,
    taken as one list in this order, on a Dask cluster (client, else the scheduler's address,
    else the current client). Returns the run: .write(folder) saves it."""
    if isinstance(inputs, (str, bytes)):
        inputs = [inputs]
    inputs = [os.fspath(p) for p in inputs]
    if not inputs:
        raise ValueError("no input files")
    words = list(steps)
    plan = _brisko.plan(words)
    names = [step["step"] for step in plan]
    if "sort" in names and "duplicates" in names[names.index("sort"):]:
        # After a sort the first of two duplicates is the first in sorted order, and which of
        # two equal entries the sort puts first is its own affair.
        raise ValueError("brisko.dask removes duplicates before a sort only: give -d before "
                         "--sort")
    return CleanRun(_client(client, scheduler), inputs, words, plan, plain, lf)


def main(argv: Sequence[str]) -> int:
    """python3 -m brisko.dask --scheduler ADDRESS [brisko-clean's options] INPUT... -o OUTDIR"""
    args = list(argv)
    scheduler = None
    for i, arg in enumerate(args):
        if arg == "--":
            break
        if arg == "--scheduler" and i + 1 < len(args):
            scheduler = args[i + 1]
            del args[i:i + 2]
            break
        if arg.startswith("--scheduler="):
            scheduler = arg.split("=", 1)[1]
            del args[i]
            break
    try:
        line = _brisko.command_line(args)
    except ValueError as error:
        print(f"brisko.dask: {error}", file=sys.stderr)
        return 2
    if line["help"]:
        print(main.__doc__.strip().replace("python3 -m brisko.dask", "Usage: python3 -m brisko.dask"))
        print("Writes part-NNNNN.txt, removed-NNNNN.csv and summary.json into OUTDIR.")
        return 0
    if scheduler is None or line["output"] == "-":
        print("brisko.dask: give --scheduler ADDRESS and -o OUTDIR", file=sys.stderr)
        return 2
    try:
        run = clean(line["inputs"], line["steps"], scheduler=scheduler, plain=line["plain"],
                    lf=line["lf"])
        summary = run.write(line["output"])
    except (OSError, ValueError, RuntimeError) as error:
        print(f"brisko.dask: {error}", file=sys.stderr)
        return 1
    if not line["quiet"]:
        print(f"Kept {summary['kept']:,} of {summary['entries']:,} addresses; wrote them to "
              f"{line['output']}.", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
