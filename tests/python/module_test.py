"""import brisko against brisko-clean: the same steps over the same entries must keep the same
entries in the same order and remove the rest with the same step and reason. Then the inputs
Python users pass, and the errors they get.

Usage: module_test.py BRISKO_CLEAN   (brisko importable, e.g. through PYTHONPATH)
"""
import csv
import doctest
import io
import os
import random
import subprocess
import sys
import tempfile
import threading
import unittest

import numpy
import pandas

import brisko
from local_dns import LocalDns

CLEAN = None  # brisko-clean, from the command line


def generated_values(count, seed):
    """Addresses as lists hold them: most well formed, repeats in other letter case, malformed
    ones, keywords, role and throwaway addresses, typos of mail domains, bytes beyond ASCII.
    None holds a comma, a space, a quote or a line end, so a file of them one a line loads
    each whole."""
    rng = random.Random(seed)
    names = ["ann", "bob.stone", "cy_dunn", "dee", "info", "sales", "junkmail", "promo99",
             "flo.kim", "gus", "x", ".dot", "h\xe9l\xe8ne", "\xfc\xdfer"]
    domains = ["example.com", "mail.example.org", "mx.test", "nullmx.test", "nowhere.test",
               "mailinator.com", "gmial.com", "shop.xyz", "EXAMPLE.COM", "example",
               "b\xfccher.test", "-bad.com", "example.museum"]
    values = []
    for _ in range(count):
        roll = rng.random()
        if values and roll < 0.2:
            earlier = rng.choice(values)
            values.append(earlier.upper() if rng.random() < 0.5 else earlier)
            continue
        local = rng.choice(names) + (str(rng.randrange(100)) if rng.random() < 0.5 else "")
        if roll < 0.25:
            values.append(local)  # no @
        elif roll < 0.28:
            values.append("")
        else:
            if rng.random() < 0.1:
                local += "+tag"
            values.append(local + "@" + rng.choice(domains))
    return [v.encode("utf-8") if rng.random() < 0.8 else v.encode("latin-1") for v in values]


def run_clean(values, words, folder):
    """brisko-clean over the values one a line: (kept lines, {line: (step, reason)})."""
    source = os.path.join(folder, "list.txt")
    with open(source, "wb") as f:
        f.write(b"".join(v + b"\n" for v in values))
    out, removed = os.path.join(folder, "out.txt"), os.path.join(folder, "removed.csv")
    subprocess.run([CLEAN, "-q", "--lf", *words, "-o", out, "-r", removed, source], check=True,
                   env=dict(os.environ, BRISKO_RESOLV_CONF="/nonexistent/no-resolver"))
    with open(out, "rb") as f:
        kept = f.read().split(b"\n")[:-1]
    rows = {}
    with open(removed, encoding="utf-8", errors="surrogateescape", newline="") as f:
        for row in csv.DictReader(f):
            # A cell a spreadsheet would take for a formula has a "'" before it.
            unquote = lambda cell: cell[1:] if cell.startswith("'") else cell
            rows[int(row["line"])] = (row["step"], unquote(row["reason"]))
    return kept, rows


class AgainstBriskoClean(unittest.TestCase):
    def test_same_decisions_for_every_step(self):
        values = generated_values(3000, 20261214)
        with LocalDns() as dns, tempfile.TemporaryDirectory() as folder:
            cases = [
                ["-d"],
                ["-V"],
                ["--validate=current"],
                ["-k", "junk", "-k", "99", "--ignore-case"],
                ["-d", "-V", "--sort", "asc"],
                ["--sort", "desc", "-d"],
                ["-V", "--check-domains=throwaway,roles,typos,mail", "--dns-server", dns.address],
                ["--validate=current", "-d", "-k", "promo", "--check-domains=roles",
                 "--sort", "asc"],
            ]
            for words in cases:
                with self.subTest(words=words):
                    kept, rows = run_clean(values, words, folder)
                    got = brisko.clean(values, words)
                    self.assertEqual([values[i] for i in got.order], kept)
                    self.assertEqual(len(got.kept), len(values))
                    for i, value in enumerate(values):
                        if got.kept[i]:
                            self.assertIsNone(got.reasons[i])
                            self.assertNotIn(i + 1, rows)
                        else:
                            self.assertEqual((got.steps[i], got.reasons[i]), rows.get(i + 1),
                                             value)
                    self.assertEqual(sum(not k for k in got.kept), len(rows))
                    self.assertEqual([r.step for r in got.runs][:1],
                                     [{"-d": "duplicates", "-V": "validation",
                                       "--validate=current": "validation", "-k": "keywords",
                                       "--sort": "sort"}[words[0]]])

    def test_the_functions_agree_with_clean(self):
        values = generated_values(2000, 7)
        self.assertEqual(brisko.validate(values), brisko.clean(values, ["-V"]).reasons)
        self.assertEqual(brisko.validate(values, rules="current"),
                         brisko.clean(values, ["--validate=current"]).reasons)
        hits = brisko.keyword_hits(values, ["junk", "promo"])
        reasons = brisko.clean(values, ["-k", "junk", "-k", "promo"]).reasons
        self.assertEqual([h is None for h in hits], [r is None for r in reasons])
        self.assertTrue(all(h is None or f'"{h}"' in r for h, r in zip(hits, reasons)))
        self.assertEqual(brisko.domain_checks(values, checks=["throwaway", "roles"]),
                         brisko.clean(values, ["--check-domains=throwaway,roles"]).reasons)
        # Values with equal keys are exactly those duplicate removal takes for one another.
        keys = brisko.dedupe_key(values)
        first = {}
        expected = [None if first.setdefault(k, i + 1) == i + 1 else f"same as line {first[k]}"
                    for i, k in enumerate(keys)]
        self.assertEqual(brisko.clean(values, ["-d"]).reasons, expected)
        # Sorting by the key gives the sort's order.
        self.assertEqual([values[i] for i in brisko.clean(values, ["--sort", "asc"]).order],
                         sorted(values, key=lambda v: brisko.sort_key([v])[0]))


class Inputs(unittest.TestCase):
    VALUES = ["ann@example.com", "bob@example", "ANN@EXAMPLE.COM", "h\xe9l\xe8ne@example.com"]

    def test_every_kind_of_sequence(self):
        expected = brisko.validate(self.VALUES)
        for kind, values in [
            ("tuple", tuple(self.VALUES)),
            ("generator", (v for v in self.VALUES)),
            ("numpy", numpy.array(self.VALUES, dtype=object)),
            ("pandas", pandas.Series(self.VALUES, index=[10, 3, 7, 1])),
            ("bytes", [v.encode() for v in self.VALUES]),
            ("mixed", [self.VALUES[0].encode(), *self.VALUES[1:]]),
        ]:
            with self.subTest(kind=kind):
                self.assertEqual(brisko.validate(values), expected)

    def test_keys_keep_the_type_and_every_byte(self):
        self.assertEqual(brisko.dedupe_key(["Ann@X.COM", b"B\xc9@X.com", "\xc9@x"]),
                         ["ann@x.com", b"b\xc9@x.com", "\xc9@x"])
        self.assertEqual(brisko.sort_key(["b", b"\xff", "\xe9"]), [b"b", b"\xff", b"\xc3\xa9"])
        # A str's key orders as its code points do.
        texts = ["z", "\xe9", "\u4e2d", "\U0001f600", "a", ""]
        self.assertEqual(sorted(texts), sorted(texts, key=lambda t: brisko.sort_key([t])[0]))

    def test_empty_and_long_inputs(self):
        self.assertEqual(brisko.clean([], ["-d", "-V"]).order, [])
        values = [f"user{i % 150000}@example.com" for i in range(300000)]
        self.assertEqual(brisko.dedupe_key(values)[299999], "user149999@example.com")
        result = brisko.clean(values, "--dedupe --sort desc")
        self.assertEqual(sum(result.kept), 150000)
        self.assertEqual(result.reasons[150000], "same as line 1")

    def test_other_threads_run_while_steps_run(self):
        values = [f"user{i}@example.com" for i in range(400000)]
        ticks = []
        done = threading.Event()

        def tick():
            while not done.is_set():
                ticks.append(1)
                done.wait(0.001)

        ticker = threading.Thread(target=tick)
        ticker.start()
        before = len(ticks)
        brisko.clean(values, ["-d", "-V", "--sort", "asc"])
        during = len(ticks) - before
        done.set()
        ticker.join()
        self.assertGreater(during, 1)


class Errors(unittest.TestCase):
    def test_wrong_types_and_options(self):
        cases = [
            (lambda: brisko.validate("ann@example.com"), TypeError, "single str"),
            (lambda: brisko.validate([b"a@b.com", None]), TypeError, "values[1] is NoneType"),
            (lambda: brisko.validate([float("nan")]), TypeError, "values[0] is float"),
            (lambda: brisko.validate(42), TypeError, "not int"),
            (lambda: brisko.validate(["a"], rules="strict"), ValueError, "'strict'"),
            (lambda: brisko.keyword_hits(["a"], "junk"), TypeError, "single str"),
            (lambda: brisko.keyword_hits(["a"], ["bad word"]), ValueError, "Invalid keyword"),
            (lambda: brisko.keyword_hits(["a"], []), ValueError, "empty"),
            (lambda: brisko.domain_checks(["a"], checks=["mx"]), ValueError, "'mx'"),
            (lambda: brisko.clean(["a"], ["--frob"]), ValueError, "--frob"),
            (lambda: brisko.clean(["a"], ["-o", "out.txt"]), ValueError, "only steps"),
            (lambda: brisko.clean(["a"], ["--sort", "sideways"]), ValueError, "sideways"),
            (lambda: brisko.clean(["a"], [1]), TypeError, "steps[0] is int"),
            (lambda: brisko.clean(["a"], ["--keywords", "/nonexistent/k.txt"]), RuntimeError,
             "No such file"),
            (lambda: brisko.check_domains(["mx.test"], servers="nonsense"), ValueError, ""),
        ]
        for call, error, words in cases:
            with self.subTest(words=words):
                with self.assertRaises(error) as raised:
                    call()
                self.assertIn(words, str(raised.exception))


class Domains(unittest.TestCase):
    def test_each_answer(self):
        with LocalDns() as dns:
            got = brisko.check_domains(
                ["mx.test", "MX.Test", "nullmx.test", "nohost.test", "aonly.test", "nomail.test",
                 "nowhere.test", "b\xfccher.test", ""], servers=dns.address)
            self.assertEqual(got, [None, None, "domain accepts no mail (null MX)",
                                   "domain names no mail host", None,
                                   "domain has no mail server", "domain does not exist", None,
                                   "domain does not exist"])
            with self.assertRaises(RuntimeError) as raised:
                brisko.check_domains(["mx.test"], servers=dns.down, timeout=0.2)
            self.assertIn("No DNS server answered", str(raised.exception))


class Documentation(unittest.TestCase):
    def test_examples(self):
        failures, _ = doctest.testmod(brisko)
        self.assertEqual(failures, 0)

    def test_the_type_stubs_name_what_the_module_has(self):
        import ast
        from brisko import _brisko
        stubs = os.path.join(os.path.dirname(_brisko.__file__), "_brisko.pyi")
        with open(stubs) as f:
            tree = ast.parse(f.read())
        typed = {n.name for n in tree.body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}
        public = {n for n in dir(_brisko) if not n.startswith("_")}
        self.assertEqual(typed, public)
        for node in tree.body:
            if isinstance(node, ast.ClassDef):
                methods = {m.name for m in node.body if isinstance(m, ast.FunctionDef)}
                real = {n for n in dir(getattr(_brisko, node.name)) if not n.startswith("_")}
                self.assertEqual(methods - {"__len__"}, real, node.name)


if __name__ == "__main__":
    CLEAN = sys.argv.pop(1)
    unittest.main()
