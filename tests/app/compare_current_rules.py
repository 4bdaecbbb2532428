#!/usr/bin/python3
"""brisko-clean --validate=current against Debian's python3-email-validator (deliverability
checks off, so no name lookups), on a generated corpus of addresses: valid and broken forms
from real lists, the RFCs' examples, international addresses, public suffixes and top-level
domains that do not exist, every length limit at its edge, and random edits of them.

Prints the differences by kind with their counts. Exits 1 when a difference is of a kind the
rules do not account for (a fault to mend), 0 otherwise.

Usage: compare_current_rules.py BRISKO_CLEAN WORK_FOLDER [COUNT]
"""
import csv
import os
import random
import re
import subprocess
import sys
from collections import Counter

from email_validator import EmailNotValidError, validate_email

LOCALS = ["john", "mary.smith", "first.last+news", "o'brien", "user_1", "a", "bo", "x-y",
          "!#$%&'*+-/=?^_`{|}~", "j\u00f6rg", "\u674e\u96f7", "info", "no-reply", "ab+c+d",
          "l" * 64, "l" * 65, ".john", "john.", "john..doe", "us(er", "a<b", "sp ace", "a:b",
          "semi;colon", "back\\slash", "\u00e9t\u00e9", "test.", "[x]"]
DOMAINS = ["gmail.com", "example.org", "brand.xyz", "service.app", "example.dev",
           "sub.example.co.uk", "m\u00fcller.de", "caf\u00e9.fr", "\u4f8b\u3048.jp",
           "xn--mller-kva.de", "co.uk", "com", "github.io", "example.invalidtld",
           "host.localhost", "x.c1", "example.test", "x.invalid", "localhost", "[1.2.3.4]",
           "-abc.com", "abc-.com", "example..com", "exa_mple.com", "a" * 63 + ".com",
           "a" * 64 + ".com", "example.com.", "xn--a.com", "\u2603.com", "EXAMPLE.COM",
           "mail.example.museum", "uni.edu", "b.co", "ex\u00e4mple.net", "123.com", "x.123"]


def corpus(count, rng):
    seen = set()
    out = []
    base = [l + "@" + d for l in LOCALS for d in DOMAINS]
    base += ["user", "a@b@example.com", "@example.com", "user@", "", "user@example",
             "l" * 64 + "@" + "a" * 63 + "." + "b" * 63 + "." + "c" * 57 + ".com",
             "l" * 64 + "@" + "a" * 63 + "." + "b" * 63 + "." + "c" * 58 + ".com"]
    alphabet = "abcxyz019.-_+@!#'~()<>[]:;\\ \u00e9\u00fc\u4f8b\u2603"
    for a in base:
        if a and a not in seen:
            seen.add(a)
            out.append(a)
    while len(out) < count:
        a = list(rng.choice(base) or "x")
        for _ in range(rng.randint(1, 3)):
            op = rng.random()
            at = rng.randrange(len(a) + 1)
            if op < 0.4 and a:
                del a[min(at, len(a) - 1)]
            elif op < 0.8:
                a.insert(at, rng.choice(alphabet))
            else:
                a.insert(at, a[at - 1] if at > 0 else ".")
        text = "".join(a)
        # The loader splits fields at commas and trims spaces at the ends: keep entries that
        # load as they are.
        if not text or text != text.strip(" ") or "," in text or '"' in text:
            continue
        if text not in seen:
            seen.add(text)
            out.append(text)
    return out


def theirs(address):
    try:
        validate_email(address, check_deliverability=False, allow_smtputf8=True)
        return None
    except EmailNotValidError as e:
        return str(e)


def kind(text):
    """A reason with the part it names left out."""
    text = re.sub(r'"[^"]*"', '"…"', text)
    text = re.sub(r"The domain name \S+", "The domain name …", text)
    text = re.sub(r"\(Codepoint U\+[0-9A-F]+ at position \d+ of .* not allowed\)",
                  "(a codepoint not allowed)", text)
    text = re.sub(r"\(\d+ characters? too many\)", "(… too many)", text)
    text = re.sub(r"before the @-sign: .*", "before the @-sign: …", text)
    text = re.sub(r"^international domain name not allowed: .*", "international domain name not allowed: …", text)
    return text


# Differences the rules account for:
# - this program checks that the top-level domain exists and that the domain is no public
#   suffix, which the other library does not;
# - it counts the local part's 64 in bytes (RFC 5321), the other library in characters;
# - libidn2 decides international domains here, the Python idna package there, and libidn2
#   refuses some ASCII forms ("xn--...") that the other decodes.
DOCUMENTED = {
    ("refused here only", 'top-level domain "…" does not exist'),
    ("refused here only", '"…" is a public suffix, not a domain someone owns'),
    ("refused here only", "local part longer than 64 bytes"),
    ("refused here only", "international domain name not allowed: …"),
}


def main():
    exe, work = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
    os.makedirs(work, exist_ok=True)
    addresses = corpus(count, random.Random(20261213))
    path = os.path.join(work, "corpus.txt")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(addresses) + "\n")
    kept_path = os.path.join(work, "kept.txt")
    removed_path = os.path.join(work, "removed.csv")
    subprocess.run([exe, "-q", "--lf", "--validate=current", "-o", kept_path, "-r",
                    removed_path, path], check=True)
    reasons = {}
    with open(removed_path, encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f):
            address = row["address"]
            # A cell a spreadsheet would take for a formula, or that begins with "'", is
            # written with a "'" before it.
            if address[:1] == "'":
                address = address[1:]
            reasons[address] = row["reason"]
    differences = Counter()
    examples = {}
    agreed = 0
    for a in addresses:
        ours = reasons.get(a)
        other = theirs(a)
        if (ours is None) == (other is None):
            agreed += 1
            continue
        key = ("refused here only", kind(ours)) if ours else ("refused there only", kind(other))
        differences[key] += 1
        examples.setdefault(key, a)
    print(f"{len(addresses)} addresses, {agreed} verdicts the same, "
          f"{len(addresses) - agreed} different")
    print("| side | kind | count | example | accounted for |")
    print("| --- | --- | --- | --- | --- |")
    faults = 0
    for (side, what), n in differences.most_common():
        ok = (side, what) in DOCUMENTED
        faults += 0 if ok else n
        print(f"| {side} | {what} | {n} | `{examples[(side, what)]}` | {'yes' if ok else 'NO'} |")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
