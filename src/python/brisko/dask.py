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

Tables are taken as brisko-clean takes them (--column and its options, or column= from Python):
every file with the first one's header, one address a row; the parts hold the rows kept, the
first part after the header. Each file is loaded by a worker as brisko-clean loads it. Steps that judge each entry alone
(validation, keyword filters, suppression, domain checks) run where the entries are; duplicate
removal files every entry's key by a hash into buckets and keeps the first by file and line;
the sort deals entries into ranges of keys and sorts each range. Entries move between workers
only through Dask, which spills them to disk under its memory limits and computes again
whatever a lost worker held.
"""
from __future__ import annotations

import json
import os
import sys
import time
import uuid
from typing import List, Optional, Sequence

from . import _brisko

# Buckets of keys for duplicate removal and ranges for the sort: a few for each worker, enough
# for the work to spread over the workers and few enough that each is worth its tasks (every
# part sends a piece to every bucket: at 10M addresses in 64 files, 64 buckets took 12.8-14.3 s
# where 8 took 7.4-7.6 s on 2 workers), and at least one for every 100 MB of list, so that no
# bucket's table of keys outgrows the caches by far (at 60M addresses on one worker, 4 buckets
# of 15M keys took 180 s where 64 took 117-119 s).
_BUCKETS_PER_WORKER = 4
_BYTES_PER_BUCKET = 100_000_000
# What an address takes in a list file, about, where only the count of entries is known.
_BYTES_PER_ADDRESS = 24
_SAMPLES_PER_PART = 200
# Domains a worker asks in one task, and how long it awaits an answer (Check Domains' own).
_DOMAINS_PER_TASK = 20000
_DNS_TIMEOUT = 2.0


def _load(path: str, index: int, plain: bool, words: Sequence[str], first: int):
    """The list file, with the first `first` steps of words run over it as it was loaded."""
    return _brisko.Part.load(path, index, plain, list(words), first)


def _judges_alone(step: dict) -> bool:
    """Whether a step judges each entry alone, without asking DNS servers."""
    return step["step"] not in ("duplicates", "sort") and not step["asks_dns"]


def _entry_step(part, words: Sequence[str], only: int, known=None):
    """Step `only` of words run over the entries no step has removed yet (DNS verdicts from
    known)."""
    return part.with_step(words, only, known)


def _domains(part) -> List[str]:
    return part.domains()


def _ask(domains: List[str], servers: str, timeout: float):
    return _brisko.ask_domains(domains, servers, timeout)


def _merge(*chunks):
    return _brisko.merge_verdicts(*chunks)


def _bucket_keys(part, buckets: int) -> list:
    return part.bucket_keys(buckets)


def _bucket_losers(parts: int, *pieces) -> list:
    return _brisko.bucket_losers(parts, *pieces)


def _take(items: list, i: int):
    return items[i]


def _mark_duplicates(part, names: Optional[List[str]], *losers):
    return part.with_duplicates(names or [], *losers)


def _sample_keys(part) -> List[tuple]:
    return part.sample(_SAMPLES_PER_PART)


def _ranges(part, bounds: List[tuple]) -> list:
    return part.ranges(bounds)


def _write_sorted(path: str, descending: bool, line_end: bytes, head: bytes, *pieces) -> int:
    """One range, sorted, after head (a table's header, in the first)."""
    text, count = _brisko.sorted_text(descending, line_end.decode(), *pieces)
    _replace(path, head + text)
    return count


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


def _write_kept(path: str, part, line_end: bytes, head: bytes) -> int:
    """The part's entries left (a table's rows), after head (a table's header, in the first)."""
    _replace(path, head + part.kept_text(line_end.decode()))
    return part.kept_count()


def _head_text(part, lf: bool) -> tuple:
    """What the saved list starts with (a table's header) and its line end: a table keeps its
    first file's own."""
    line_end = part.line_end or (b"\n" if lf else b"\r\n")
    return part.head_text(line_end.decode()), line_end


def _write_removed(path: str, part, names: Optional[List[str]], header: bool,
                   columns: List[str]) -> int:
    text = part.removed_text(names[part.index] if names else None, header, columns)
    _replace(path, text)
    return sum(n for _, n in part.counts())


def _table_head(part) -> tuple:
    """A table part's columns and whether it has a header (None for a plain list)."""
    return part.columns, part.has_header


def _join_difference(first, other) -> str:
    return first.join_difference(other)


def _kinds(part) -> list:
    return part.kind_counts()


def _count(part) -> dict:
    return dict(part.counts())


class CleanRun:
    """A run planned on a cluster: the parts' futures once every step has been given out.
    write() saves the results; counts() says what each step removed."""

    def __init__(self, client, inputs: List[str], parts: list, words: List[str],
                 plan: List[dict], lf: bool, done: int = 0, size: int = 0):
        self.client = client
        self.inputs = inputs
        self.words = words
        self.plan = plan
        self.lf = lf
        self.names = inputs if len(inputs) > 1 else None
        self.size = size  # the list's bytes, about
        self.started = time.monotonic()
        submit = client.submit
        # What the write needs of the files as loaded, kept small: a table's columns and header,
        # and whether each later file's header is the first's.
        self.heads = [submit(_table_head, p, pure=False) for p in parts]
        self.joins = [submit(_join_difference, parts[0], p, pure=False) for p in parts[1:]]
        self.head = submit(_head_text, parts[0], lf, pure=False)
        self.parts = parts
        self.order: Optional[str] = None  # "asc" or "desc" once a sort ran
        # Steps are given out at once; the workers run them as their inputs arrive. The first
        # `done` ran as the parts were loaded.
        for k, step in enumerate(plan):
            if k < done:
                continue
            if step["step"] == "duplicates":
                self._duplicates()
            elif step["step"] == "sort":
                self.order = step["order"]
            elif step["asks_dns"]:
                known = self._ask_once(step["servers"])
                self.parts = [submit(_entry_step, p, words, k, known, pure=False)
                              for p in self.parts]
            else:
                self.parts = [submit(_entry_step, p, words, k, pure=False) for p in self.parts]

    def _ask_once(self, servers: str):
        """Every domain the parts' entries left hold, asked once across the cluster, in chunks
        the workers ask; the verdicts, as one future every part's step reads."""
        submit = self.client.submit
        domains = sorted(set().union(*self.client.gather(
            [submit(_domains, p, pure=False) for p in self.parts])))
        chunks = [submit(_ask, domains[i:i + _DOMAINS_PER_TASK], servers, _DNS_TIMEOUT,
                         pure=False) for i in range(0, len(domains), _DOMAINS_PER_TASK)]
        return submit(_merge, *chunks, pure=False)

    def _spread(self) -> int:
        """How many buckets or ranges: a few for each worker, one at least for every 100 MB."""
        workers = len(self.client.scheduler_info().get("workers", {}))
        return max(_BUCKETS_PER_WORKER * max(1, workers), -(-self.size // _BYTES_PER_BUCKET))

    def _duplicates(self) -> None:
        submit = self.client.submit
        buckets = self._spread()
        dealt = [submit(_bucket_keys, p, buckets, pure=False) for p in self.parts]
        losers = []
        for b in range(buckets):
            pieces = [submit(_take, d, b, pure=False) for d in dealt]
            losers.append(submit(_bucket_losers, len(self.parts), *pieces, pure=False))
        self.parts = [
            submit(_mark_duplicates, p, self.names,
                   *[submit(_take, bucket, i, pure=False) for bucket in losers], pure=False)
            for i, p in enumerate(self.parts)]

    def _ranges(self) -> tuple:
        """The sort's ranges: bounds from a sample of every part, and each part's entries dealt
        into them."""
        submit = self.client.submit
        samples = sorted(s for piece in self.client.gather(
            [submit(_sample_keys, p, pure=False) for p in self.parts]) for s in piece)
        ranges = self._spread()
        bounds = [samples[len(samples) * r // ranges] for r in range(1, ranges)] if samples else []
        dealt = [submit(_ranges, p, bounds, pure=False) for p in self.parts]
        return len(bounds) + 1, dealt

    def _columns(self) -> List[str]:
        """Of a list of table files: the columns of the removed addresses' file, once every
        file's header is found to be the first's (brisko-clean's error otherwise). The first
        file's header names them; without headers, the widest file's columns."""
        heads = self.client.gather(self.heads)
        if not heads or heads[0][0] is None:
            return []
        if heads[0][1]:
            for path, why in zip(self.inputs[1:], self.client.gather(self.joins)):
                if why:
                    raise ValueError(f"{path}: Error 22. The file cannot join the others: {why}")
            return heads[0][0]
        return max((columns for columns, _ in heads), key=len)

    def kinds(self, entries: int) -> List[dict]:
        """The removals by step (in the steps' table's order) and kind of reason, most first,
        as brisko-clean's summary gives them."""
        total: dict = {}
        for kinds in self.client.gather([self.client.submit(_kinds, p) for p in self.parts]):
            for index, step, kind, n in kinds:
                total[(index, step, kind)] = total.get((index, step, kind), 0) + n
        ordered = sorted(total.items(), key=lambda item: (item[0][0], -item[1], item[0][2]))
        return [{"step": step, "kind": kind, "count": n, "share": n / max(entries, 1)}
                for (_, step, kind), n in ordered]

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
        submit = self.client.submit
        columns = self._columns()
        os.makedirs(folder, exist_ok=True)
        head, line_end = self.client.gather(self.head)
        if self.order:
            parts, dealt = self._ranges()
            descending = self.order == "desc"
            order = range(parts - 1, -1, -1) if descending else range(parts)
            written = [submit(_write_sorted, os.path.join(folder, f"part-{n:05d}.txt"),
                              descending, line_end, head if n == 0 else b"",
                              *[submit(_take, d, r, pure=False) for d in dealt], pure=False)
                       for n, r in enumerate(order)]
        else:
            parts = len(self.parts)
            written = [submit(_write_kept, os.path.join(folder, f"part-{i:05d}.txt"), p,
                              line_end, head if i == 0 else b"", pure=False)
                       for i, p in enumerate(self.parts)]
        removed = [submit(_write_removed, os.path.join(folder, f"removed-{i:05d}.csv"), p,
                          self.names, i == 0, columns, pure=False)
                   for i, p in enumerate(self.parts)]
        kept_count = sum(self.client.gather(written))
        removed_count = sum(self.client.gather(removed))
        for name in os.listdir(folder):
            for prefix, count, suffix in (("part-", parts, ".txt"),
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
                       if step["step"] != "sort" else 0} for step in self.plan],
            "kinds": self.kinds(kept_count + removed_count),
            "seconds": round(time.monotonic() - self.started, 3),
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


def _plan(words: List[str]) -> List[dict]:
    plan = _brisko.plan(words)
    names = [step["step"] for step in plan]
    if "sort" in names and "duplicates" in names[names.index("sort"):]:
        # After a sort the first of two duplicates is the first in sorted order, and which of
        # two equal entries the sort puts first is its own affair.
        raise ValueError("brisko.dask removes duplicates before a sort only: give -d before "
                         "--sort")
    if ("sort" in names and "duplicates" not in names[:names.index("sort")]
            and _brisko.reads_table(words)):
        # Rows of one address differ, and which of them the sort puts first is its own affair.
        raise ValueError("brisko.dask sorts a table's rows once duplicates are removed: give -d "
                         "before --sort")
    return plan


def _frame_part(frame, column: str, index: int, first_line: int):
    return _brisko.Part.from_values(frame[column], index, first_line)


def _with_verdicts(frame, part):
    steps, reasons = part.verdicts()
    return frame.assign(brisko_step=steps, brisko_reason=reasons)


def _clean_frame(frame, column: str, words: List[str], client):
    import dask.dataframe as dd
    import pandas
    plan = _plan(words)
    if any(step["step"] == "sort" for step in plan):
        raise ValueError("a DataFrame keeps its order: sort it by brisko.sort_key instead of "
                         "--sort")
    if isinstance(frame, pandas.DataFrame):
        frame = dd.from_pandas(frame, npartitions=max(1, min(64, len(frame) // 100_000 + 1)))
    if column not in frame.columns:
        raise ValueError(f"the DataFrame has no column {column!r}")
    lengths = client.compute(frame.map_partitions(len), sync=True).tolist()
    pieces = client.compute(frame.to_delayed())
    firsts, line = [], 1
    for n in lengths:
        firsts.append(line)
        line += n
    parts = [client.submit(_frame_part, piece, column, i, first, pure=False)
             for i, (piece, first) in enumerate(zip(pieces, firsts))]
    run = CleanRun(client, [], parts, words, plan, lf=False,
                   size=sum(lengths) * _BYTES_PER_ADDRESS)
    meta = frame._meta.assign(brisko_step=pandas.Series(dtype=object),
                              brisko_reason=pandas.Series(dtype=object))
    return dd.from_delayed([client.submit(_with_verdicts, piece, part, pure=False)
                            for piece, part in zip(pieces, run.parts)], meta=meta)


def clean(inputs, steps: Sequence[str] = (), *, column: Optional[str] = None, client=None,
          scheduler: Optional[str] = None, plain: bool = False, lf: bool = False):
    """Plans brisko-clean's steps (its option words, as a list) on a Dask cluster (client, else
    the scheduler's address, else the current client).

    inputs: list files, taken as one list in this order (tables with the address in column,
    each with the first's header); returns the run, whose .write(folder) saves it. Or a DataFrame (Dask's or pandas') with its addresses in column: returns a Dask
    DataFrame of its rows, in order, with two columns more, brisko_step and brisko_reason (None
    where the row's address is kept); duplicates keep the first row by partition and place, and
    "same as line N" counts rows from 1. A DataFrame is not sorted (sort it by sort_key).
    """
    words = list(steps)
    if hasattr(inputs, "columns"):
        if column is None:
            raise ValueError("give column: the DataFrame's column holding the addresses")
        return _clean_frame(inputs, column, words, _client(client, scheduler))
    if column is not None:
        words = ["--column", column, *words]
    if isinstance(inputs, (str, bytes, os.PathLike)):
        inputs = [inputs]
    inputs = [os.fspath(p) for p in inputs]
    if not inputs:
        raise ValueError("no input files")
    plan = _plan(words)
    client = _client(client, scheduler)
    # The steps that judge each entry alone, up to the first that does not, run on each file's
    # list as it is loaded.
    first = 0
    while first < len(plan) and _judges_alone(plan[first]):
        first += 1
    parts = [client.submit(_load, path, i, plain, words, first, pure=False)
             for i, path in enumerate(inputs)]
    size = sum(os.path.getsize(p) for p in inputs if os.path.isfile(p))
    return CleanRun(client, inputs, parts, words, plan, lf, done=first, size=size)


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
