"""brisko.dask on a real cluster on 127.0.0.1 (a scheduler and two worker processes) against
brisko-clean on the same files as one list: the concatenated parts must be its list, byte for
byte, and the concatenated removed parts its -r file. Also with a worker killed during the run,
with workers' memory limits below the input's size, and through python3 -m brisko.dask.

Usage: dask_test.py BRISKO_CLEAN   (brisko importable, e.g. through PYTHONPATH)
"""
import glob
import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import dask
from distributed import Client, LocalCluster, wait

import brisko.dask
from local_dns import LocalDns
from module_test import generated_values

CLEAN = None  # brisko-clean, from the command line


def write_inputs(folder, files, per_file, seed):
    """Generated lists, each a file: repeats within and across files, malformed entries, lines
    holding two entries, CR LF and LF line ends, a last line without its end."""
    rng = random.Random(seed)
    values = generated_values(files * per_file, seed)
    paths = []
    for f in range(files):
        chunk = values[f * per_file:(f + 1) * per_file]
        end = b"\r\n" if f % 2 else b"\n"
        lines, i = [], 0
        while i < len(chunk):
            if rng.random() < 0.05 and i + 1 < len(chunk):
                lines.append(chunk[i] + b"," + chunk[i + 1])
                i += 2
            else:
                lines.append(chunk[i])
                i += 1
        path = os.path.join(folder, f"list-{f}.txt")
        with open(path, "wb") as out:
            out.write(end.join(lines) + (end if f % 3 else b""))
        paths.append(path)
    return paths


def write_tables(folder, files, per_file, seed):
    """Generated tables with the first one's header: addresses quoted where they must be, rows
    without an address, a field over two lines, a byte-order mark on the first, CR LF and LF."""
    rng = random.Random(seed)
    values = generated_values(files * per_file, seed)
    paths = []
    for f in range(files):
        end = b"\r\n" if f % 2 else b"\n"
        rows = [b"Name,E-mail,City"]
        for i, value in enumerate(values[f * per_file:(f + 1) * per_file]):
            if rng.random() < 0.03:
                value = b""
            if any(c in value for c in b',"\r\n') or rng.random() < 0.1:
                value = b'"' + value.replace(b'"', b'""') + b'"'
            city = b'"Rome' + end + b'Italy"' if rng.random() < 0.02 else b"Oslo"
            rows.append(b"n%d," % i + value + b"," + city)
        path = os.path.join(folder, f"table-{f}.csv")
        with open(path, "wb") as out:
            out.write((b"\xef\xbb\xbf" if f == 0 else b"") + end.join(rows) + end)
        paths.append(path)
    return paths


def reference(paths, words, folder):
    """brisko-clean's list and removed file for the paths as one list."""
    out, removed = os.path.join(folder, "ref.txt"), os.path.join(folder, "ref.csv")
    subprocess.run([CLEAN, "-q", *words, "-o", out, "-r", removed, *paths], check=True,
                   env=dict(os.environ, BRISKO_RESOLV_CONF="/nonexistent/no-resolver"))
    with open(out, "rb") as a, open(removed, "rb") as b:
        return a.read(), b.read()


def reference_kinds(paths, words, folder):
    """brisko-clean's summary's removals by step and kind, as (step, kind, count)."""
    summary = os.path.join(folder, "ref.json")
    subprocess.run([CLEAN, "-q", *words, "-o", os.path.join(folder, "ref.txt"),
                    "--summary", summary, *paths], check=True,
                   env=dict(os.environ, BRISKO_RESOLV_CONF="/nonexistent/no-resolver"))
    with open(summary) as f:
        return [(k["step"], k["kind"], k["count"]) for k in json.load(f)["kinds"]]


def written(folder):
    def joined(pattern):
        data = b""
        for path in sorted(glob.glob(os.path.join(folder, pattern))):
            with open(path, "rb") as f:
                data += f.read()
        return data
    return joined("part-*.txt"), joined("removed-*.csv")


def cluster(**options):
    return LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                        dashboard_address=None, **options)


class SameAsOneMachine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cluster = cluster()
        cls.client = Client(cls.cluster)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()

    def test_every_step(self):
        with tempfile.TemporaryDirectory() as folder:
            paths = write_inputs(folder, 5, 800, 20261214)
            cases = [
                ["-d"],
                ["-d", "-V", "--sort", "asc"],
                ["--validate=current", "-d", "-k", "junk", "-k", "promo", "--sort", "desc"],
                ["-k", "99", "--ignore-case", "--check-domains=throwaway,roles", "-d"],
                ["--sort", "asc", "--lf"],
                ["-V"],
            ]
            for words in cases:
                with self.subTest(words=words):
                    out = os.path.join(folder, "out")
                    steps = [w for w in words if w != "--lf"]
                    summary = brisko.dask.clean(paths, steps, client=self.client,
                                                lf="--lf" in words).write(out)
                    kept, removed = reference(paths, words, folder)
                    got_kept, got_removed = written(out)
                    self.assertEqual(got_kept, kept)
                    self.assertEqual(got_removed, removed)
                    self.assertEqual(summary["kept"], kept.count(b"\n"))
                    self.assertEqual(summary["removed"], removed.count(b"\r\n") - 1)
                    self.assertEqual([(k["step"], k["kind"], k["count"])
                                      for k in summary["kinds"]],
                                     reference_kinds(paths, words, folder))
            # A single file: no file column, reasons without " of".
            kept, removed = reference(paths[:1], ["-d", "-V"], folder)
            brisko.dask.clean(paths[:1], ["-d", "-V"], client=self.client).write(out)
            self.assertEqual(written(out), (kept, removed))

    def test_table_files(self):
        with tempfile.TemporaryDirectory() as folder:
            paths = write_tables(folder, 3, 600, 7)
            for words in (["-d"], ["-d", "-V", "--sort", "asc"],
                          ["--validate=current", "-k", "junk", "-d", "--sort", "desc"], ["-V"]):
                with self.subTest(words=words):
                    out = os.path.join(folder, "out")
                    brisko.dask.clean(paths, words, column="E-mail",
                                      client=self.client).write(out)
                    expected = reference(paths, ["--column", "E-mail", *words], folder)
                    self.assertEqual(written(out), expected)
                    self.assertTrue(expected[0].startswith(b"\xef\xbb\xbfName,E-mail,City\n"))
            # A later file's header must be the first's; a table is sorted after -d.
            other = os.path.join(folder, "other.csv")
            with open(other, "wb") as f:
                f.write(b"Name,E-mail,Town\nx,a@b.c,y\n")
            with self.assertRaises(ValueError) as raised:
                brisko.dask.clean([paths[0], other], ["-d"], column="E-mail",
                                  client=self.client).write(os.path.join(folder, "out"))
            self.assertIn("other.csv: Error 22. The file cannot join the others: its columns "
                          "differ from the first file's: column 3 is \"Town\" there, "
                          "\"City\" in the first.", str(raised.exception))
            with self.assertRaises(ValueError) as raised:
                brisko.dask.clean(paths, ["--sort", "asc"], column="E-mail", client=self.client)
            self.assertIn("give -d before --sort", str(raised.exception))

    def test_each_domain_asked_once_across_the_cluster(self):
        # refused.test gets no answer: its addresses are kept, as brisko-clean keeps them.
        domains = ["mx.test", "nullmx.test", "nohost.test", "aonly.test", "nomail.test",
                   "nowhere.test", "gmial.com", "Mx.Test", "refused.test"]
        with tempfile.TemporaryDirectory() as folder, LocalDns(log_queries=True) as dns:
            paths = []
            for f in range(4):  # every file holds every domain, many times over
                path = os.path.join(folder, f"list-{f}.txt")
                with open(path, "w") as out:
                    out.writelines(f"user{f}.{i}@{domains[i % len(domains)]}\n"
                                   for i in range(200))
                paths.append(path)
            words = ["--check-domains", "--dns-server", dns.address, "-d"]
            out = os.path.join(folder, "out")
            brisko.dask.clean(paths, words, client=self.client).write(out)
            asked = dns.questions()
            self.assertTrue(asked)
            for question in set(asked):
                self.assertEqual(asked.count(question), 1, question)
            self.assertIn(("nowhere.test.", "MX"), asked)
            kept, _ = written(out)
            self.assertIn(b"user0.8@refused.test\r\n", kept)
            self.assertNotIn(b"@nowhere.test", kept)
            self.assertEqual(written(out), reference(paths, words, folder))

    def test_a_dataframe_column(self):
        import dask.dataframe as dd
        import pandas
        values = [v.decode("utf-8", "replace") for v in generated_values(3000, 8)]
        frame = pandas.DataFrame({"name": [f"n{i}" for i in range(len(values))],
                                  "email": values})
        for words in (["-d", "-V"], ["--validate=current", "-k", "junk", "-d"]):
            expected = brisko.clean(values, words)
            for given in (frame, dd.from_pandas(frame, npartitions=3)):
                with self.subTest(words=words, given=type(given).__name__):
                    got = brisko.dask.clean(given, words, column="email",
                                            client=self.client).compute()
                    self.assertEqual(list(got["name"]), list(frame["name"]))
                    self.assertEqual(list(got["brisko_step"]), expected.steps)
                    self.assertEqual(list(got["brisko_reason"]), expected.reasons)
        for words, column, says in ((["--sort", "asc"], "email", "sort_key"),
                                    (["-d"], "mail", "no column 'mail'")):
            with self.assertRaises(ValueError) as raised:
                brisko.dask.clean(frame, words, column=column, client=self.client)
            self.assertIn(says, str(raised.exception))

    def test_a_later_run_with_fewer_parts_leaves_none_of_the_old(self):
        with tempfile.TemporaryDirectory() as folder:
            paths = write_inputs(folder, 4, 50, 3)
            out = os.path.join(folder, "out")
            brisko.dask.clean(paths, ["-d"], client=self.client).write(out)
            brisko.dask.clean(paths[:2], ["-d"], client=self.client).write(out)
            self.assertEqual(written(out), reference(paths[:2], ["-d"], folder))
            self.assertEqual(sorted(os.listdir(out)), [
                "part-00000.txt", "part-00001.txt", "removed-00000.csv", "removed-00001.csv",
                "summary.json"])

    def test_errors(self):
        with tempfile.TemporaryDirectory() as folder:
            with self.assertRaises(OSError) as raised:
                brisko.dask.clean([os.path.join(folder, "missing.txt")], ["-d"],
                                  client=self.client).write(os.path.join(folder, "out"))
            self.assertIn("No such file or directory", str(raised.exception))
            with self.assertRaises(ValueError):
                brisko.dask.clean([os.path.join(folder, "x.txt")], ["--frob"], client=self.client)
            with self.assertRaises(ValueError):
                brisko.dask.clean([os.path.join(folder, "x.txt")], ["-s", "asc", "-d"],
                                  client=self.client)


class Faults(unittest.TestCase):
    def test_a_worker_killed_during_the_run(self):
        with tempfile.TemporaryDirectory() as folder, cluster() as c, Client(c) as client:
            paths = write_inputs(folder, 6, 20000, 11)
            words = ["-d", "-V", "--sort", "asc"]
            pids = client.run(os.getpid)  # by worker address
            run = brisko.dask.clean(paths, words, client=client)
            # Once the steps are done, their results live on the workers: one holding some is
            # killed, and what it held must be worked out again for the run to be written.
            wait(run.parts)
            holder = next(iter(next(w for w in client.who_has(run.parts).values() if w)))
            os.kill(pids[holder], signal.SIGKILL)
            run.write(os.path.join(folder, "out"))
            self.assertNotIn(pids[holder], client.run(os.getpid).values())
            self.assertEqual(written(os.path.join(folder, "out")),
                             reference(paths, words, folder))

    def test_memory_limits_below_the_input(self):
        # Each worker keeps at most 1.5 MB of results in memory (its memory limit's target
        # share; a Python process itself takes more than the rest of the limit), less than the
        # input alone, so results go to disk on the way.
        with tempfile.TemporaryDirectory() as folder, \
                dask.config.set({"distributed.worker.memory.target": 0.005,
                                 "distributed.worker.memory.spill": False,
                                 "distributed.worker.memory.pause": False,
                                 "distributed.worker.memory.terminate": False,
                                 "temporary-directory": folder}), \
                cluster(memory_limit="300MB") as c, Client(c) as client:
            paths = write_inputs(folder, 4, 30000, 5)
            self.assertGreater(sum(os.path.getsize(p) for p in paths), 1_500_000)
            words = ["-d", "-V", "--sort", "desc"]
            run = brisko.dask.clean(paths, words, client=client)
            run.write(os.path.join(folder, "out"))
            spilled = sum(client.run(
                lambda dask_worker: dask_worker.data.get_metrics()["disk_write_count_total"]
            ).values())
            self.assertGreater(spilled, 0)
            self.assertEqual(written(os.path.join(folder, "out")),
                             reference(paths, words, folder))


class CommandLine(unittest.TestCase):
    def test_python_m_brisko_dask(self):
        with tempfile.TemporaryDirectory() as folder, cluster() as c:
            paths = write_inputs(folder, 3, 300, 2)
            out = os.path.join(folder, "out")
            run = lambda *args: subprocess.run([sys.executable, "-m", "brisko.dask", *args],
                                               capture_output=True, text=True)
            done = run("--scheduler", c.scheduler_address, "-d", "-V", *paths, "-o", out)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(written(out), reference(paths, ["-d", "-V"], folder))
            with open(os.path.join(out, "summary.json")) as f:
                self.assertEqual([s["step"] for s in json.load(f)["steps"]],
                                 ["duplicates", "validation"])
            tables = write_tables(folder, 2, 200, 5)
            done = run("--scheduler", c.scheduler_address, "--column", "E-mail", "-d", *tables,
                       "-o", out)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(written(out),
                             reference(tables, ["--column", "E-mail", "-d"], folder))
            for args, status, says in [
                (["--scheduler", c.scheduler_address, "--frob", paths[0], "-o", out], 2, "--frob"),
                (["-d", paths[0], "-o", out], 2, "--scheduler"),
                (["--scheduler", c.scheduler_address, "-d", paths[0], "-o", out, "-r", "x.csv"],
                 2, "-r"),
                (["--scheduler", c.scheduler_address, "-d", paths[0] + ".missing", "-o", out], 1,
                 "No such file"),
            ]:
                with self.subTest(args=args):
                    done = run(*args)
                    self.assertEqual(done.returncode, status, done.stderr)
                    self.assertIn(says, done.stderr)


if __name__ == "__main__":
    CLEAN = sys.argv.pop(1)
    unittest.main()
