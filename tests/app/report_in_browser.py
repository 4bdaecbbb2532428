#!/usr/bin/python3
"""brisko-clean's HTML report as a browser sees it: a generated list with known duplicates and
badly formed addresses is cleaned with --report, the page is opened in headless Chromium with
no network, and the figures read from the page Chromium built must be the ones this script
counted itself. A screenshot, light and dark, must show the page and its chart. With
--report-examples the page lists the removed addresses; without it, no address at all.

Exits 0 when all holds, 1 with the differences otherwise, 77 (skipped) when Chromium or a
network namespace to run it in is not to be had.

Usage: report_in_browser.py BRISKO_CLEAN
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from html.parser import HTMLParser

# brisko-clean's options, as its --help gives them.
DEDUPE = "--dedupe"
VALIDATE = "--validate=classic"
REPORT = "--report"
REPORT_EXAMPLES = "--report-examples"
OUTPUT = "--output"
QUIET = "--quiet"
# Step names as the report gives them (those of the removed-address file).
DUPLICATES = "duplicates"
VALIDATION = "validation"

SKIPPED = 77
TIMEOUT = 60  # seconds, for each program run
MOST_EXAMPLES = 20
# The chart's bar colours, light and dark, as the page's style gives them.
BAR_LIGHT = (0x2F, 0x64, 0xA8)
BAR_DARK = (0x78, 0xA9, 0xEC)

# Badly formed addresses by the kind of their fault under the classic rules, each unmistakable
# (the international one too: those rules allow no character beyond ASCII before the @).
BAD = {
    "no @": ["no-at-sign.example.com", "missing.at.example.org", "plainword"],
    "more than one @": ["two@signs@example.com", "one@two@three.example.net"],
    "part before the @ shorter than 3 characters": ["a@b", "ab@example.com"],
    "character not allowed before the @": ["j\u00f6rg@example.com"],
}


def generated_list():
    """The list's lines, and what the steps must find in them: the kinds by (step, kind) with
    their addresses in file order, and the addresses kept."""
    rng = random.Random(20261213)
    good = ["member%03d@example.com" % k for k in range(60)]
    good += ["anna.smith@example.org", "support_team@example.net", "x.y.z@mail.example.com"]
    lines = good + [a for kind in BAD.values() for a in kind]
    rng.shuffle(lines)
    # Exact repeats of good addresses (one of them twice), each after its first.
    for address in [good[3], good[3], good[17], good[42], good[-1]]:
        first = lines.index(address)
        lines.insert(rng.randint(first + 1, len(lines)), address)
    kinds = {}
    kept = []
    seen = set()
    bad_kind = {a: kind for kind, addresses in BAD.items() for a in addresses}
    for line in lines:
        if line.lower() in seen:
            kinds.setdefault((DUPLICATES, "duplicate"), []).append(line)
        elif line in bad_kind:
            kinds.setdefault((VALIDATION, bad_kind[line]), []).append(line)
        else:
            kept.append(line)
        seen.add(line.lower())
    return lines, kinds, kept


class Page(HTMLParser):
    """What the test reads from the page Chromium built."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.figures = {}  # id: data-value
        self.inputs = []  # data-size of each input row
        self.runs = []  # (step, count)
        self.kinds = []  # (step, kind, count), in the table's order
        self.bars = []  # (count, width)
        self.charts = []  # the svg elements' attributes
        self.examples = {}  # (step, kind): [address]
        self.tags = set()
        self.texts = []  # every text node and attribute value
        self._list = None
        self._item = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.add(tag)
        self.texts.extend(v for v in a.values() if v)
        classes = (a.get("class") or "").split()
        if a.get("id") in ("entries", "kept", "removed", "put-back"):
            self.figures[a["id"]] = int(a["data-value"])
        if tag == "tr" and "input" in classes:
            self.inputs.append(a.get("data-size"))
        if tag == "tr" and "run" in classes:
            self.runs.append((a["data-step"], int(a["data-count"])))
        if tag == "tr" and "kind" in classes:
            self.kinds.append((a["data-step"], a["data-kind"], int(a["data-count"])))
        if tag == "rect" and "bar" in classes:
            self.bars.append((int(a["data-count"]), float(a["width"])))
        if tag == "svg":
            self.charts.append(a)
        if tag == "ul" and "examples" in classes:
            self._list = self.examples.setdefault((a["data-step"], a["data-kind"]), [])
        if tag == "li" and self._list is not None:
            self._item = ""

    def handle_endtag(self, tag):
        if tag == "li" and self._item is not None:
            self._list.append(self._item.strip())
            self._item = None
        if tag == "ul":
            self._list = None

    def handle_data(self, data):
        self.texts.append(data)
        if self._item is not None:
            self._item += data


def png_pixels(path):
    """The rows of an 8-bit RGB or RGBA PNG without interlacing (what Chromium writes), each a
    list of (r, g, b) from its IDAT chunks, with the standard library alone."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file (signature)")
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("PNG of a form this test does not read (depth %d, colour type %d)"
                         % (depth, colour))
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(b"".join(idat))
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:  # Sub
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 0xFF
        elif kind == 2:  # Up
            line = bytearray((x + p) & 0xFF for x, p in zip(line, previous))
        elif kind == 3:  # Average
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:  # Paeth
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                up = previous[i]
                corner = previous[i - channels] if i >= channels else 0
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                best = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + best) & 0xFF
        elif kind != 0:
            raise ValueError("unknown PNG filter %d" % kind)
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, channels)])
        previous = line
    return width, height, rows


class Browser:
    """Headless Chromium in a network namespace of its own (no network at all), with a fresh
    profile and home in the work folder."""

    def __init__(self, work):
        self.work = work
        self.runs = 0
        chromium = shutil.which("chromium") or shutil.which("chromium-browser")
        if not chromium:
            skip("no chromium")
        if not shutil.which("unshare"):
            skip("no unshare")
        # As root a new network namespace is had as it is; otherwise in a user namespace.
        self.unshare = ["unshare", "-n"] if os.geteuid() == 0 else ["unshare", "-rn"]
        probe = subprocess.run(self.unshare + ["true"], capture_output=True)
        if probe.returncode != 0:
            skip("%s is not permitted here: %s" % (" ".join(self.unshare),
                                                   probe.stderr.decode(errors="replace").strip()))
        # --disable-dev-shm-usage: a container's small /dev/shm would make the renderer fail.
        self.command = self.unshare + [chromium, "--headless=new", "--no-sandbox", "--disable-gpu",
                                       "--no-first-run", "--hide-scrollbars",
                                       "--disable-dev-shm-usage"]
        home = os.path.join(work, "home")
        os.makedirs(home, exist_ok=True)
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_CACHE_HOME=os.path.join(home, "cache"))
        self.seconds = 0.0

    def run(self, page, *flags):
        self.runs += 1
        profile = os.path.join(self.work, "profile%d" % self.runs)
        started = time.monotonic()
        try:
            done = subprocess.run(self.command + ["--user-data-dir=" + profile, *flags,
                                                  "file://" + page],
                                  capture_output=True, timeout=TIMEOUT, env=self.env)
        except subprocess.TimeoutExpired:
            fail_now("chromium took more than %d s on %s" % (TIMEOUT, page))
        self.seconds += time.monotonic() - started
        if done.returncode != 0:
            fail_now("chromium exited with %d:\n%s" % (done.returncode, tail(done.stderr)))
        return done

    def dom(self, page):
        return self.run(page, "--dump-dom").stdout.decode("utf-8")

    def screenshot(self, page, shot, *flags):
        done = self.run(page, "--screenshot=" + shot, "--window-size=1000,1400", *flags)
        if not os.path.exists(shot):
            fail_now("chromium made no screenshot:\n" + tail(done.stderr))


class Failures:
    """A list of failures that puts a name before each."""

    def __init__(self, name, failures):
        self.name = name
        self.failures = failures

    def append(self, text):
        self.failures.append(self.name + ": " + text)


def tail(data, lines=15):
    return "\n".join(data.decode(errors="replace").splitlines()[-lines:])


def skip(why):
    print("report_in_browser: skipped: " + why)
    sys.exit(SKIPPED)


def fail_now(why):
    print("report_in_browser: FAILED: " + why)
    sys.exit(1)


def clean(brisko_clean, work, name, *more):
    report = os.path.join(work, name)
    done = subprocess.run([brisko_clean, os.path.join(work, "list.txt"), DEDUPE, VALIDATE,
                           REPORT, report, *more, OUTPUT, os.path.join(work, "kept.txt"), QUIET],
                          capture_output=True, timeout=TIMEOUT)
    if done.returncode != 0 or not os.path.exists(report):
        fail_now("brisko-clean exited with %d and wrote %s:\n%s"
                 % (done.returncode, "its report" if os.path.exists(report) else "no report",
                    tail(done.stderr)))
    return report


def check_page(name, page, lines, kinds, kept, size, failures):
    """The figures the page gives against those counted here; failures named after name."""
    failures = Failures(name, failures)
    removed = sum(len(a) for a in kinds.values())
    expected = {"entries": len(lines), "kept": len(kept), "removed": removed}
    if page.figures != expected:
        failures.append("figures %s, expected %s" % (page.figures, expected))
    if page.inputs != [str(size)]:
        failures.append("input rows' sizes %s, expected [%d]" % (page.inputs, size))
    duplicates = len(kinds[(DUPLICATES, "duplicate")])
    runs = [(DUPLICATES, duplicates), (VALIDATION, removed - duplicates)]
    if page.runs != runs:
        failures.append("steps %s, expected %s" % (page.runs, runs))
    found = {(step, kind): count for step, kind, count in page.kinds}
    counted = {key: len(a) for key, a in kinds.items()}
    if found != counted or len(page.kinds) != len(found):
        failures.append("kinds %s, expected %s" % (sorted(page.kinds), sorted(counted.items())))
    # By step as run, each step's kinds most first.
    order = [(DUPLICATES, VALIDATION).index(step) for step, _, _ in page.kinds]
    within = [(o, -count) for o, (_, _, count) in zip(order, page.kinds)]
    if within != sorted(within):
        failures.append("kinds not by step, most first: %s" % page.kinds)
    # The chart: one bar a kind in the table's order, the largest count the longest bar.
    if [c for c, _ in page.bars] != [count for _, _, count in page.kinds]:
        failures.append("bars %s, kinds %s" % (page.bars, page.kinds))
    elif page.bars:
        most = max(c for c, _ in page.bars)
        full = max(w for _, w in page.bars)
        for count, width in page.bars:
            exact = count / most * full
            if width < 1 or (abs(width - exact) > 1 and width > 2):
                failures.append("bar of %d is %g wide, the largest (%d) %g" %
                                (count, width, most, full))
    charts = [a for a in page.charts if "chart" in (a.get("class") or "").split()]
    if len(charts) != 1 or charts[0].get("role") != "img" or not charts[0].get("aria-label"):
        failures.append("not one chart with role img and a label: %s" % page.charts)
    for tag in ("script", "img", "iframe", "object", "embed", "link", "base", "form"):
        if tag in page.tags:
            failures.append("the page holds a <%s>" % tag)


def check_screenshot(shot, bar, dark, failures):
    try:
        width, height, rows = png_pixels(shot)
    except (ValueError, zlib.error, struct.error, TypeError) as error:
        failures.append("%s: %s" % (os.path.basename(shot), error))
        return
    if (width, height) != (1000, 1400):
        failures.append("%s is %dx%d" % (os.path.basename(shot), width, height))
    colours = set()
    for row in rows:
        colours.update(row)
    if len(colours) < 3:
        failures.append("%s is blank: %d colours" % (os.path.basename(shot), len(colours)))
    if not any(max(abs(a - b) for a, b in zip(bar, c)) <= 2 for c in colours):
        failures.append("%s shows no bar of the chart's colour %s" % (os.path.basename(shot), bar))
    page = rows[0][0]
    if (sum(page) < 384) != dark:
        failures.append("%s: the page's background %s is not %s" % (
            os.path.basename(shot), page, "dark" if dark else "light"))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    brisko_clean = os.path.abspath(sys.argv[1])
    if not os.access(brisko_clean, os.X_OK):
        fail_now("no program to run at " + brisko_clean)
    work = tempfile.mkdtemp(prefix="brisko-report-")
    try:
        browser = Browser(work)
        lines, kinds, kept = generated_list()
        with open(os.path.join(work, "list.txt"), "w", encoding="utf-8", newline="\n") as f:
            f.write("".join(line + "\n" for line in lines))
        size = os.path.getsize(os.path.join(work, "list.txt"))
        failures = []

        # Without examples: the figures, and no address anywhere on the page.
        page = Page()
        page.feed(browser.dom(clean(brisko_clean, work, "report.html")))
        check_page("report.html", page, lines, kinds, kept, size, failures)
        with open(os.path.join(work, "kept.txt"), encoding="utf-8") as f:
            if f.read().splitlines() != kept:
                failures.append("kept.txt does not hold the addresses expected")
        shown = [a for a in set(lines) if any(a in text for text in page.texts)]
        if page.examples or shown:
            failures.append("addresses on a page without examples: %s" % sorted(shown))

        # With examples: the first of each kind's addresses, in file order.
        report = clean(brisko_clean, work, "examples.html", REPORT_EXAMPLES)
        page = Page()
        page.feed(browser.dom(report))
        check_page("examples.html", page, lines, kinds, kept, size, failures)
        expected = {key: a[:MOST_EXAMPLES] for key, a in kinds.items()}
        if page.examples != expected:
            failures.append("examples %s, expected %s" % (page.examples, expected))

        # Seen: the page drawn, with its chart, in the light and the dark colours.
        for name, bar, dark, flags in (("light.png", BAR_LIGHT, False, ()),
                                       ("dark.png", BAR_DARK, True, ("--force-dark-mode",))):
            shot = os.path.join(work, name)
            browser.screenshot(report, shot, *flags)
            check_screenshot(shot, bar, dark, failures)

        if failures:
            print("report_in_browser: FAILED:\n  " + "\n  ".join(failures))
            return 1
        print("report_in_browser: ok: %d entries, %d kinds, %d chromium runs in %.1f s" % (
            len(lines), len(kinds), browser.runs, browser.seconds))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
