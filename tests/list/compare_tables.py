#!/usr/bin/python3
"""brisko-clean's tables against Python's standard csv module.

Writes generated tables with csv.writer (comma, semicolon or tab; CR LF or LF; minimal or full
quoting; fields holding delimiters, quotes, line breaks, spaces and bytes above 0x7F), has
brisko-clean remove duplicate addresses from each (--column NAME -d, --multiline-fields: the
generated fields' line breaks are meant), and does the same with csv.reader: the first row of
each address kept (trimmed of spaces, ASCII letters folded), written back with the same writer.
The two outputs must be the same bytes. The removed-address file, read back with csv.reader,
must name every row removed, with its address as a spreadsheet will take it (a cell beginning
with "=", "+", "-", "@", "'" or a line break behind a "'"), and the row's own fields as they
were.

Usage: compare_tables.py BRISKO_CLEAN WORK_FOLDER [TABLES]
"""
import csv
import io
import os
import random
import subprocess
import sys

NAMES = ["Ann", "Smith, Bob", 'Cy "the boss"', "D\u00e9sir\u00e9e", "line one\nline two",
         "tab\there", "semi;colon", " padded ", "\r\nbreaks\r", "", "x" * 40]
ADDRESSES = ["ann@example.com", "BOB@Example.com", "bob@example.com", "cy@x.org",
             " dee@y.net ", 'q"uote@z.com', "s,emi@c.com", "j\u00f6rg@b\u00fccher.de",
             "semi;colon@x.com", "tab\t@x.com", "new\nline@x.com", "=SUM(A1)@x.com",
             "+1-555@x.com", "-x@y.com", "@x.com", "'quoted@x.com"]


def make_table(rng, dialect, rows):
    out = io.StringIO(newline="")
    writer = csv.writer(out, **dialect)
    header = ["Name", "E-mail Address", "Notes", "Phone"]
    rng.shuffle(header)
    writer.writerow(header)
    column = header.index("E-mail Address")
    for _ in range(rows):
        row = [rng.choice(NAMES) for _ in header]
        row[column] = rng.choice(ADDRESSES)
        writer.writerow(row)
    return out.getvalue(), column


def expected(text, dialect, column):
    rows = list(csv.reader(io.StringIO(text, newline=""), **dialect))
    out = io.StringIO(newline="")
    writer = csv.writer(out, **dialect)
    writer.writerow(rows[0])
    seen = set()
    for row in rows[1:]:
        address = row[column].strip(" ") if len(row) > column else ""
        key = address.encode("latin-1").lower()  # ASCII letters only, as Brisko folds them
        if key in seen:
            continue
        seen.add(key)
        writer.writerow(row)
    return out.getvalue()


def check_removed(text, dialect, column, report):
    """The removed rows as Python's csv module reads the report: each later row of an address
    seen before, in file order."""
    rows = list(csv.reader(io.StringIO(text, newline=""), **dialect))
    seen = set()
    want = []
    for row in rows[1:]:
        address = row[column].strip(" ") if len(row) > column else ""
        key = address.encode("latin-1").lower()
        if key in seen:
            shown = "'" + address if address[:1] in ("=", "+", "-", "@", "'", "\n") else address
            want.append([shown] + row)
        seen.add(key)
    got = [[r[1]] + r[4:] for r in csv.reader(io.StringIO(report, newline=""))][1:]
    return got == want


def main():
    brisko, work = sys.argv[1], sys.argv[2]
    tables = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    os.makedirs(work, exist_ok=True)
    rng = random.Random(20261213)
    failures = 0
    for t in range(tables):
        dialect = {
            "delimiter": rng.choice([",", ";", "\t"]),
            "lineterminator": rng.choice(["\r\n", "\n"]),
            "quoting": rng.choice([csv.QUOTE_MINIMAL, csv.QUOTE_ALL]),
        }
        text, column = make_table(rng, dialect, rng.randint(1, 60))
        path = os.path.join(work, "table-%d.csv" % t)
        with open(path, "wb") as f:
            f.write(text.encode("latin-1"))
        delimiter = "tab" if dialect["delimiter"] == "\t" else dialect["delimiter"]
        removed = os.path.join(work, "removed-%d.csv" % t)
        run = subprocess.run([brisko, "--column", "e-mail address", "--delimiter", delimiter,
                              "--multiline-fields", "-d", "-q", "-r", removed, path],
                             capture_output=True)
        want = expected(text, dialect, column).encode("latin-1")
        report = open(removed, "rb").read().decode("latin-1") if run.returncode == 0 else ""
        if run.returncode != 0 or run.stdout != want or not check_removed(text, dialect,
                                                                          column, report):
            failures += 1
            print("table %d (%r): exit %d, %s" % (t, dialect, run.returncode, run.stderr))
            print("  brisko: %r" % run.stdout[:300])
            print("  python: %r" % want[:300])
    print("%d of %d tables the same" % (tables - failures, tables))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
