#!/usr/bin/env python3
"""Times Brisko against the usual command-line recipes for each job, on the same input.

Usage: compare.py BUILD_DIR   (sizes from BRISKO_BENCH_SIZES, default "1000000 10000000";
runs per tool from BRISKO_BENCH_RUNS, default 5)

Brisko runs as brisko-clean, as a pipeline would run it (brisko_run for the load alone, and
brisko_run_qt for the window's cost). Every pair runs as whole processes, alternating, and must agree on its result; a mismatch
stops the run with an error. Prints a table with medians, min-max and the ratio Brisko/other,
then the peak memory of all four steps on the largest list, suppression, verdicts, the goals'
table (each job against its yardstick pair by pair, 1M x 5 and 10M x 3, as ratio ranges) and
the cost of the real window.
"""
import os
import platform
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
DATA = os.path.join(BUILD, "bench-data")
CLEAN = os.path.join(BUILD, "src", "app", "brisko-clean")
RUN = os.path.join(BUILD, "bench", "brisko_run")
RUN_QT = os.path.join(BUILD, "bench", "brisko_run_qt")
GEN = os.path.join(BUILD, "bench", "gen_list")
LINE_COUNT = os.path.join(BUILD, "bench", "line_count")
SIZES = [int(s) for s in os.environ.get("BRISKO_BENCH_SIZES", "1000000 10000000").split()]
RUNS = int(os.environ.get("BRISKO_BENCH_RUNS", "5"))
SRC = os.path.dirname(os.path.abspath(__file__))
C_ENV = dict(os.environ, LC_ALL="C")


def address_pattern():
    text = open(os.path.join(SRC, "..", "src", "steps", "pattern_matcher.cpp")).read()
    body = text[text.index("addressPattern()"):]
    body = body[: body.index(";")]
    pieces = re.findall(r'"((?:[^"\\]|\\.)*)"', body)
    return "".join(p.replace("\\\\", "\\") for p in pieces)


def brisko_command(src, steps, out=None):
    """The command line that runs Brisko on src: loads it, runs steps (a string of the words
    dupes, validate, filter=FILE, sort=asc|desc) and, when out is given, saves the survivors
    there. The one place that knows how Brisko is run from here: brisko-clean, as a user runs
    it in a pipeline, whenever there is something to write; brisko_run for a load alone, which
    brisko-clean never does. Both print what counts() reads."""
    if out is None:
        return f"{RUN} {src} {steps}"
    options = []
    for word in steps.split():
        if word == "dupes":
            options.append("-d")
        elif word == "validate":
            options.append("-V")
        elif word == "validate=current":
            options.append("--validate=current")
        elif word.startswith("filter="):
            options.append("--keywords " + word[len("filter="):])
        elif word.startswith("sort="):
            options.append("-s " + word[len("sort="):])
        elif word.startswith("suppress="):
            options.append("--suppress " + word[len("suppress="):])
        else:
            raise ValueError(word)
    return f"/usr/bin/time -f 'peak_rss_kib %M' {CLEAN} {' '.join(options)} -o {out} {src} 2>&1"


def sh(cmd, out=None):
    """Runs a shell command and returns (seconds, stdout)."""
    start = time.perf_counter()
    proc = subprocess.run(cmd, shell=True, env=C_ENV, stdout=subprocess.PIPE, check=True)
    return time.perf_counter() - start, proc.stdout.decode()


# brisko-clean's status lines (the window's texts) and the counts they give.
STATUS = [
    (re.compile(r"^Loaded (\d+) addresses\.$"), "load"),
    (re.compile(r"^Found and removed (\d+) duplicates\.$"), "dupes"),
    (re.compile(r"^Removed (\d+) bad addresses\.$"), "validate"),
    (re.compile(r"^Filtered (\d+) addresses\.$"), "filter"),
    (re.compile(r"^Removed (\d+) suppressed address(?:es)?\.$"), "suppress"),
    (re.compile(r"^Successfully wrote (\d+) lines of data to file\.$"), "save"),
]


def counts(output):
    """Name -> count, from brisko_run's lines ("dupes 123 0.45") or brisko-clean's status
    lines; peak_rss_kib from either."""
    result = {}
    for line in output.splitlines():
        for regex, name in STATUS:
            m = regex.match(line)
            if m:
                result[name] = int(m.group(1))
                break
        else:
            parts = line.split()
            if len(parts) in (2, 3) and parts[1].isdigit():
                result[parts[0]] = int(parts[1])
    # brisko-clean reports a sort without a count; the bench checks sorts by their output.
    result.setdefault("quicksort", 0)
    return result


def lines_in(path):
    with open(path, "rb") as f:
        return sum(1 for _ in f)


def filled_lines_in(path):
    with open(path, "rb") as f:
        return sum(1 for line in f if line.strip())


def fail(message):
    print("MISMATCH: " + message, file=sys.stderr)
    sys.exit(1)


def prepare(size):
    src = os.path.join(DATA, f"list-{size}.txt")
    keywords = os.path.join(DATA, "keywords-50.txt")
    if not os.path.exists(src) or not os.path.exists(keywords):
        print(f"generating {size} addresses ...", flush=True)
        subprocess.run([GEN, str(size), "20261212", src, keywords], check=True)
    norm = os.path.join(DATA, f"list-{size}.loaded.txt")
    if not os.path.exists(norm):
        # The list as Brisko loaded it, written by the bench runner (not by brisko_command).
        # The list as loaded, one entry per line with LF, for the other tools to read.
        subprocess.run([CLEAN, "-q", "--lf", "-o", norm, src], check=True)
    return src, norm, keywords


def fmt(times):
    return f"{statistics.median(times):7.3f} ({min(times):.3f}-{max(times):.3f})"


def bench_size(size, pattern):
    src, norm, keywords = prepare(size)
    total = lines_in(norm)
    out_b = os.path.join(DATA, "out-brisko.txt")
    out_o = os.path.join(DATA, "out-other.txt")
    q = "'" + pattern + "'"
    # (job, Brisko's steps, Brisko saves, [(other tool, command)], how the results are checked)
    jobs = [
        ("load", "", False, [("wc -l", f"wc -l < {src} > {out_o}")], "load"),
        ("load + save", "", True, [
            ("cat", f"cat {src} > {out_o}"),
            ("cat; sync", f"cat {src} > {out_o} && sync {out_o}"),
        ], None),
        ("duplicates", "dupes", True, [
            ("awk", f"awk '!seen[tolower($0)]++' {norm} > {out_o}"),
            ("python set", f"python3 -c \"import sys\nseen=set()\nw=sys.stdout.buffer.write\n"
                           f"for l in sys.stdin.buffer:\n k=l.lower()\n if k not in seen:\n"
                           f"  seen.add(k); w(l)\" < {norm} > {out_o}"),
        ], "dupes"),
        ("validate", "validate", True, [
            ("grep -P -i", f"grep -P -i -e {q} {norm} > {out_o}"),
            ("rg -i -x", f"rg -i -x -e {q} {norm} > {out_o}"),
        ], "validate"),
        # Today's rules against the classic ones and against python3-email-validator (whole
        # processes, both writing the survivors). The rule sets differ, so the counts are not
        # compared here (tests/app/compare_current_rules.py accounts for every difference);
        # the Python library, at about 23 s per million, runs at 1M only.
        ("validate, today", "validate=current", True, [
            ("brisko-clean -V", brisko_command(src, "validate", out_o) + " > /dev/null"),
        ] + ([("email-validator", f"/usr/bin/python3 {SRC}/email_validator_filter.py {norm} {out_o}")]
             if size <= 1000000 else []), "unchecked"),
        ("keyword filter", f"filter={keywords}", True, [
            ("grep -F -v -f", f"grep -F -v -f {keywords} {norm} > {out_o}"),
            ("rg -v -F -f", f"rg -v -F -f {keywords} {norm} > {out_o}"),
        ], "filter"),
        ("sort", "sort=asc", True, [
            ("sort", f"sort {norm} > {out_o}"),
            ("sort --parallel=2", f"sort --parallel=2 {norm} > {out_o}"),
        ], "quicksort"),
    ]
    rows = []
    per_entry = {}
    for name, step, saves, others, key in jobs:
        brisko_cmd = brisko_command(src, step, out_b if saves else None)
        bt = []
        ot = {o[0]: [] for o in others}
        for _ in range(RUNS):
            # Brisko and each other tool in turn, so that a slow spell of the machine hits all.
            t, output = sh(brisko_cmd)
            bt.append(t)
            got = counts(output)
            for oname, ocmd in others:
                t, _ = sh(ocmd)
                ot[oname].append(t)
                if key == "load":
                    if got["load"] != total:
                        fail(f"{name}: Brisko loaded {got['load']} of {total}")
                    continue
                survivors = lines_in(out_o)
                if key == "unchecked":
                    continue
                if key == "quicksort":
                    with open(out_b, "rb") as a, open(out_o, "rb") as b:
                        if a.read().replace(b"\r\n", b"\n") != b.read():
                            fail(f"{name}: sorted output differs from {oname}")
                elif key is not None:
                    if total - got[key] != survivors:
                        fail(f"{name}: Brisko removed {got[key]}, {oname} kept {survivors} of {total}")
                elif got["save"] != total:
                    fail(f"{name}: Brisko wrote {got['save']} of {total}")
        per_entry[name] = statistics.median(bt) / size
        for oname, times in ot.items():
            ratio = statistics.median(bt) / statistics.median(times)
            rows.append((name, fmt(bt), oname, fmt(times), ratio))
    print(f"\n{size:,} addresses ({os.path.getsize(src) / 1e6:.1f} MB), {RUNS} runs each, seconds: median (min-max)")
    print(f"| {'job':<15} | {'Brisko':<24} | {'other tool':<17} | {'other':<24} | ratio |")
    print(f"|{'-' * 17}|{'-' * 26}|{'-' * 19}|{'-' * 26}|-------|")
    for name, b, oname, o, ratio in rows:
        shown = f"{ratio:5.2f}" if ratio >= 0.01 else f"{ratio:.4f}"
        print(f"| {name:<15} | {b:<24} | {oname:<17} | {o:<24} | {shown} |")
    return per_entry, src, keywords


def peak_memory(src, keywords):
    out = os.path.join(DATA, "out-brisko.txt")
    _, output = sh(brisko_command(src, f"dupes filter={keywords} validate sort=asc", out))
    peak = counts(output)["peak_rss_kib"] * 1024
    size = os.path.getsize(src)
    print(f"\npeak memory, all four steps and save: {peak / 1e6:.0f} MB for a {size / 1e6:.0f} MB file "
          f"({peak / size:.2f} x the file)")


def many_keywords(size):
    """The keyword filter with a million keywords (8 to 16 of a-z 0-9 @ - _ ., a suppression
    list's worth) over the list of size addresses: time and peak memory of the whole process,
    against rg with the same keywords."""
    src, norm, _ = prepare(size)
    keywords = os.path.join(DATA, "keywords-1000000.txt")
    if not os.path.exists(keywords):
        import random
        rng = random.Random(20261217)
        chars = "abcdefghijklmnopqrstuvwxyz0123456789@-_."
        with open(keywords, "w") as f:
            for _ in range(1000000):
                f.write("".join(rng.choice(chars) for _ in range(rng.randint(8, 16))) + "\n")
    out_b = os.path.join(DATA, "out-brisko.txt")
    out_o = os.path.join(DATA, "out-other.txt")
    timed = "/usr/bin/time -f 'peak_rss_kib %M'"
    brisko = f"{brisko_command(src, 'filter=' + keywords, out_b)}"
    other = f"{timed} rg -v -F -f {keywords} {norm} 2>&1 > {out_o}"
    bt, ot, bpeak, opeak = [], [], [], []
    for _ in range(max(1, RUNS // 2)):
        t, output = sh(brisko)
        bt.append(t)
        got = counts(output)
        bpeak.append(got["peak_rss_kib"])
        t, output = sh(other)
        ot.append(t)
        opeak.append(counts(output)["peak_rss_kib"])
        if lines_in(norm) - got["filter"] != lines_in(out_o):
            fail(f"1M keywords: Brisko removed {got['filter']}, rg kept {lines_in(out_o)}")
    text = os.path.getsize(keywords)
    print(f"\nkeyword filter, 1,000,000 keywords ({text / 1e6:.0f} MB) over {size:,} addresses:"
          f" Brisko {fmt(bt)} s, peak {max(bpeak) / 1e3:.0f} MB; rg -v -F -f {fmt(ot)} s,"
          f" peak {max(opeak) / 1e3:.0f} MB")


SUPPRESSION_ENTRIES = 1000000
DUCKDB = os.path.join(DATA, "duckdb-node")


def suppression_files(size, norm):
    """Three suppression files of 1,000,000 entries for the list of size addresses: addresses
    (up to half a million addresses of the list, evenly spread, every other one in capitals,
    then addresses the list does not hold); the same with 100,000 domains in place
    of as many of those others (three of them domains of the list); and the addresses' MD5
    digests."""
    paths = {kind: os.path.join(DATA, f"suppress-{kind}-{size}.txt")
             for kind in ("addresses", "domains", "md5")}
    if all(os.path.exists(p) for p in paths.values()):
        return paths
    import hashlib
    with open(norm, "rb") as f:
        listed = [line.rstrip(b"\n") for line in f]
    step = max(1, len(listed) // 500000)
    # Addresses as a suppression file holds them: no space or control byte, something on both
    # sides of the last "@" (the list's malformed entries are left out).
    usable = re.compile(rb"[^\x00-\x20\x7f]+@[^\x00-\x20\x7f@]+")
    taken = [a for a in listed[::step] if usable.fullmatch(a) and not a.startswith(b"@")][:500000]
    taken = [a.upper() if k % 2 else a for k, a in enumerate(taken)]
    others = [b"gone%d@suppressed.example" % k for k in range(SUPPRESSION_ENTRIES - len(taken))]
    addresses = taken + others
    domains = taken + others[:len(others) - 100000] + \
        [b"@shop24.biz", b"junkmail.ru", b"mail.uni-hh.jp"] + \
        [b"d%d.suppressed.example" % k for k in range(100000 - 3)]
    digests = [hashlib.md5(a.strip().lower()).hexdigest().encode() for a in addresses]
    for kind, lines in (("addresses", addresses), ("domains", domains), ("md5", digests)):
        with open(paths[kind], "wb") as f:
            f.write(b"\n".join(lines) + b"\n")
    return paths


def duckdb_ready():
    """DuckDB through its npm package, installed once into the bench folder; False when the
    npm registry cannot be reached (the DuckDB row is then left out)."""
    if os.path.exists(os.path.join(DUCKDB, "node_modules", "@duckdb", "node-api")):
        return True
    os.makedirs(DUCKDB, exist_ok=True)
    done = subprocess.run(f"npm install --prefix {DUCKDB} @duckdb/node-api >/dev/null 2>&1",
                          shell=True).returncode == 0
    if not done:
        print("(DuckDB left out: npm could not install @duckdb/node-api)")
    return done


def suppression(size):
    """Remove Suppressed with 1,000,000 entries over the list of size addresses, against the
    duplicate step on the same list and against grep, a Python set and a DuckDB anti-join with
    the same entries; then with domains among them and as MD5 digests, against Python."""
    src, norm, _ = prepare(size)
    files = suppression_files(size, norm)
    out_b = os.path.join(DATA, "out-brisko.txt")
    out_o = os.path.join(DATA, "out-other.txt")
    # Empty entries stay in every tool's output but DuckDB's: the others' are counted without
    # them.
    total = filled_lines_in(norm)
    python_set = ("python3 -c \"import sys\ns=set(l.strip().lower() for l in open(sys.argv[1],'rb'))"
                  "\nw=sys.stdout.buffer.write\nfor l in open(sys.argv[2],'rb'):\n"
                  " k=l.rstrip(b'\\n').lower()\n if k not in s: w(l)\"")
    python_domains = ("python3 -c \"import sys\ns=set();d=set()\nfor l in open(sys.argv[1],'rb'):\n"
                      " l=l.strip().lower()\n (s if b'@' in l[1:] else d).add(l.lstrip(b'@'))\n"
                      "w=sys.stdout.buffer.write\nfor l in open(sys.argv[2],'rb'):\n"
                      " k=l.rstrip(b'\\n').lower()\n"
                      " if k not in s and k[k.rfind(b'@')+1:] not in d: w(l)\"")
    python_md5 = ("python3 -c \"import sys,hashlib\n"
                  "s=set(l.strip().lower() for l in open(sys.argv[1],'rb'))\n"
                  "w=sys.stdout.buffer.write\nfor l in open(sys.argv[2],'rb'):\n"
                  " k=l.rstrip(b'\\n').strip().lower()\n"
                  " if hashlib.md5(k).hexdigest().encode() not in s: w(l)\"")
    others = [("grep -F -x -i -v -f", f"grep -F -x -i -v -f {files['addresses']} {norm} > {out_o}"),
              ("python set", f"{python_set} {files['addresses']} {norm} > {out_o}")]
    if duckdb_ready():
        # An ES module finds its packages beside it: the script runs from the install folder.
        shutil.copy(os.path.join(SRC, "duckdb_anti_join.mjs"), DUCKDB)
        others.append(("DuckDB anti-join",
                       f"node {DUCKDB}/duckdb_anti_join.mjs {files['addresses']} {norm} {out_o}"))
    jobs = [
        ("suppress", files["addresses"], others),
        ("suppress, domains too", files["domains"],
         [("python sets", f"{python_domains} {files['domains']} {norm} > {out_o}")]),
        ("suppress, MD5", files["md5"],
         [("python hashlib", f"{python_md5} {files['md5']} {norm} > {out_o}")]),
    ]
    print(f"\nsuppression lists, {SUPPRESSION_ENTRIES:,} entries over {size:,} addresses, "
          f"seconds: median (min-max)")
    dupes = []
    for _ in range(RUNS):
        t, _ = sh(brisko_command(src, "dupes", out_b))
        dupes.append(t)
    print(f"  the duplicate step on the same list: {fmt(dupes)}")
    for name, supp, tools in jobs:
        bt, peaks = [], []
        ot = {o[0]: [] for o in tools}
        for _ in range(RUNS):
            t, output = sh(brisko_command(src, f"suppress={supp}", out_b))
            bt.append(t)
            got = counts(output)
            peaks.append(got["peak_rss_kib"])
            for oname, ocmd in tools:
                t, _ = sh(ocmd)
                ot[oname].append(t)
                if total - got["suppress"] != filled_lines_in(out_o):
                    fail(f"{name}: Brisko removed {got['suppress']}, {oname} kept "
                         f"{filled_lines_in(out_o)} of {total}")
        print(f"  {name:<22} Brisko {fmt(bt)}, peak {max(peaks) / 1e3:.0f} MB, "
              f"{statistics.median(bt) / statistics.median(dupes):.2f} x the duplicate step")
        for oname, times in ot.items():
            print(f"  {'':<22} {oname:<20} {fmt(times)}  ratio "
                  f"{statistics.median(bt) / statistics.median(times):.2f}")


def verdicts(size):
    """Every entry with its verdict (Save Verdicts..., --mark) against the kept list, both
    saved through the controller after the duplicate step, per byte written."""
    src, _, _ = prepare(size)
    out = os.path.join(DATA, "out-brisko.txt")
    out_v = os.path.join(DATA, "out-verdicts.csv")
    kept, marked = [], []
    for _ in range(RUNS):
        _, output = sh(f"{RUN} {src} dupes --save {out} --verdicts {out_v}")
        times = {line.split()[0]: float(line.split()[2]) for line in output.splitlines()
                 if len(line.split()) == 3 and line.split()[0] in ("save", "verdicts")}
        kept.append(times["save"] / os.path.getsize(out))
        marked.append(times["verdicts"] / os.path.getsize(out_v))
    ratio = statistics.median(marked) / statistics.median(kept)
    print(f"\nverdicts at {size:,} addresses after the duplicate step, ns per byte written: "
          f"kept list {1e9 * statistics.median(kept):.2f} ({os.path.getsize(out) / 1e6:.0f} MB), "
          f"verdicts {1e9 * statistics.median(marked):.2f} ({os.path.getsize(out_v) / 1e6:.0f} MB): "
          f"{ratio:.2f} x")
    os.remove(out_v)


def ratio_range(ratios):
    return f"{min(ratios):.2f}-{max(ratios):.2f}"


def goals(pattern):
    """The goals' table: each job against its yardstick, run in turn (Brisko, the other, ...)
    1M addresses 5 times and 10M 3 times, the ratio taken pair by pair and shown as its range;
    peak memory against the file's size; a table's load per byte against the plain list's."""
    rounds = {1000000: 5, 10000000: 3}
    rows = {}
    out_b = os.path.join(DATA, "out-brisko.txt")
    out_o = os.path.join(DATA, "out-other.txt")
    q = "'" + pattern + "'"
    for size, runs in rounds.items():
        src, norm, keywords = prepare(size)
        if size >= 10000000 and duckdb_ready():
            shutil.copy(os.path.join(SRC, "duckdb_sort.mjs"), DUCKDB)
            sorter = ("DuckDB ORDER BY", f"node {DUCKDB}/duckdb_sort.mjs {norm} {out_o}")
        else:
            sorter = ("GNU sort", f"sort {norm} > {out_o}")
        jobs = [
            ("load alone", f"{RUN} {src}", "read + memchr count", f"{LINE_COUNT} {src}", "<= 1.5"),
            ("load + save", brisko_command(src, "", out_b), "cat > file; sync",
             f"cat {src} > {out_o} && sync {out_o}", "<= 1.5"),
            ("validate (classic)", brisko_command(src, "validate", out_b), "rg -i -x",
             f"rg -i -x -e {q} {norm} > {out_o}", "<= 0.5"),
            ("keyword filter (50)", brisko_command(src, f"filter={keywords}", out_b),
             "rg -v -F -f", f"rg -v -F -f {keywords} {norm} > {out_o}", "<= 0.5"),
            ("sort", brisko_command(src, "sort=asc", out_b), sorter[0], sorter[1], "<= 0.5"),
        ]
        for name, mine, other_name, other, goal in jobs:
            ratios = []
            for _ in range(runs):
                tb, _ = sh(mine)
                to, _ = sh(other)
                ratios.append(tb / to)
            row = rows.setdefault(name, {"other": other_name, "goal": goal})
            row[size] = ratio_range(ratios)
            if other_name not in row["other"]:
                row["other"] += f"; at {size // 1000000}M {other_name}"
        peaks = []
        for _ in range(runs):
            _, output = sh(brisko_command(src, f"dupes filter={keywords} validate sort=asc", out_b))
            peaks.append(counts(output)["peak_rss_kib"] * 1024 / os.path.getsize(src))
        rows.setdefault("peak memory", {"other": "the file's size", "goal": "<= 1.6"})[size] = \
            ratio_range(peaks)
    # A table of 10M rows (table_bench makes it) against the plain list of its addresses.
    table = os.path.join(DATA, "table-10000000.csv")
    plain = os.path.join(DATA, "table-plain-10000000.txt")
    if os.path.exists(table) and os.path.exists(plain):
        ratios = []
        for _ in range(rounds[10000000]):
            tt, _ = sh(f"{RUN} {table} --table 2")  # its third column, Email
            tp, _ = sh(f"{RUN} {plain}")
            ratios.append((tt / os.path.getsize(table)) / (tp / os.path.getsize(plain)))
        rows["tables: load per byte"] = {"other": "the plain list's load per byte",
                                         10000000: ratio_range(ratios), "goal": "<= 1.0"}
    print("\nthe goals, pair by pair (1M x 5, 10M x 3), ratio range:")
    print("| job | Brisko vs | 1M | 10M | goal |")
    print("| --- | --- | --- | --- | --- |")
    for name, row in rows.items():
        print(f"| {name} | {row['other']} | {row.get(1000000, '-')} | {row.get(10000000, '-')} "
              f"| {row['goal']} |")


def window_cost(src, keywords):
    out = os.path.join(DATA, "out-brisko.txt")
    steps = f"dupes filter={keywords} validate sort=asc --save {out}"
    env = dict(C_ENV, QT_QPA_PLATFORM="offscreen")
    plain, shown = {}, {}
    for _ in range(RUNS):
        for flag, into in (("", plain), ("--qt", shown)):
            proc = subprocess.run(f"{RUN_QT} {src} {steps} {flag}", shell=True, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
            for line in proc.stdout.decode().splitlines():
                parts = line.split()
                if len(parts) == 3:
                    into.setdefault(parts[0], []).append(float(parts[2]))
    print("\ncost of the real Qt window (offscreen) per step, median seconds:")
    print("| step       | no window | Qt window | extra |")
    print("|------------|-----------|-----------|-------|")
    for step in plain:
        a, b = statistics.median(plain[step]), statistics.median(shown[step])
        print(f"| {step:<10} | {a:9.4f} | {b:9.4f} | {100 * (b - a) / a:+4.0f}% |")


def main():
    mem = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30
    print(f"machine: {platform.machine()}, {os.cpu_count()} cores, {mem:.0f} GiB memory")
    pattern = address_pattern()
    assert len(pattern) == 873, len(pattern)
    results = {}
    last = None
    for size in SIZES:
        results[size], src, keywords = bench_size(size, pattern)
        last = (src, keywords)
    if len(SIZES) > 1:
        small, big = SIZES[0], SIZES[-1]
        print(f"\ntime per entry at {big:,} against {small:,}:")
        for job in results[small]:
            print(f"  {job:<15} {results[big][job] / results[small][job]:.2f} x")
    peak_memory(*last)
    many_keywords(SIZES[0])
    suppression(SIZES[-1])
    verdicts(SIZES[-1])
    goals(pattern)
    window_cost(*prepare(SIZES[0])[0::2])


if __name__ == "__main__":
    main()
