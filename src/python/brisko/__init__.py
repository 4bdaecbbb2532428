"""Brisko's cleaning steps for Python: the same decisions as brisko-clean, over a sequence.

Every function takes a sequence of str (read as UTF-8) or bytes: a list, a tuple, a NumPy array
of objects, a pandas Series. Each value is one entry, taken as it is (brisko-clean would also
trim spaces and split a line at its commas). Results are lists aligned with the input. The
interpreter's lock is released while the steps run, and long inputs use both cores.

    >>> import brisko
    >>> brisko.validate(["ann.lee@example.com", "bob@example", "no-at-sign"])
    [None, 'no "." after the @', 'no @']
    >>> brisko.clean(["ann@example.com", "ANN@example.com", "bob@example"], "-d -V").reasons
    [None, 'same as line 1', 'no "." after the @']

Reasons are brisko-clean's own. A reason that names a line ("same as line 3") counts values
from 1, as lines of a file holding one value per line.
"""
from __future__ import annotations

import shlex
from dataclasses import dataclass, field
from typing import Iterable, List, Optional, Sequence, Union

from . import _brisko

__version__: str = _brisko.__version__

Values = Union[Sequence[str], Sequence[bytes], Iterable]

_RULES = ("classic", "current")
_DOMAIN_CHECKS = ("throwaway", "roles", "typos")


@dataclass
class StepRun:
    """One step as it ran: its name, what it counted, its time and its options."""

    step: str
    count: int
    seconds: float
    options: str


@dataclass
class CleanResult:
    """What clean() decided, one item per value.

    kept: whether the value survives every step.
    steps: the step that removed it ("duplicates", "validation", ...), None where kept.
    reasons: why, in brisko-clean's words, None where kept.
    order: the indexes of the values kept, in the order brisko-clean would write them (sorted
        when a sort step ran, else the input's order).
    runs: each step as it ran.
    """

    kept: List[bool]
    steps: List[Optional[str]]
    reasons: List[Optional[str]]
    order: List[int]
    runs: List[StepRun] = field(default_factory=list)


def _words(steps: Union[str, Sequence[str]]) -> List[str]:
    if isinstance(steps, str):
        return shlex.split(steps)
    if isinstance(steps, bytes):
        raise TypeError("steps must be str or a sequence of str, not bytes")
    words = list(steps)
    for i, word in enumerate(words):
        if not isinstance(word, str):
            raise TypeError(f"steps[{i}] is {type(word).__name__}, not str")
    return words


def clean(values: Values, steps: Union[str, Sequence[str]]) -> CleanResult:
    """Runs brisko-clean's steps, in the order given, over the values.

    steps are brisko-clean's option words, as a list or one string: ["-d", "-V"],
    "--dedupe --validate=current --sort asc", "--keywords blocked.txt --check-domains=roles".
    Options that write files (-o, -r, --summary, ...) are refused: the result is returned.

    Raises TypeError for values that are not str or bytes, ValueError for words brisko-clean
    refuses (with its message), RuntimeError when a step fails (no DNS server answered).
    """
    kept, step_names, reasons, order, runs = _brisko.run_steps(values, _words(steps))
    return CleanResult(
        kept=[b == 1 for b in kept],
        steps=step_names,
        reasons=reasons,
        order=order,
        runs=[StepRun(*run) for run in runs],
    )


def validate(values: Values, rules: str = "classic") -> List[Optional[str]]:
    """Why each value is not a well-formed address, None where it is.

    rules: "classic" (a fixed pattern and list of top-level domains) or "current" (plus tags,
    every top-level domain that exists, international addresses).
    """
    if rules not in _RULES:
        raise ValueError(f"rules must be 'classic' or 'current', not {rules!r}")
    return _brisko.run_steps(values, [f"--validate={rules}"])[2]


def keyword_hits(values: Values, keywords: Sequence[str],
                 ignore_case: bool = False) -> List[Optional[str]]:
    """The keyword each value holds (the first the filter finds), None where it holds none.

    Keywords hold letters, digits and @ - _ . only (a ValueError says which does not).
    With ignore_case, A-Z match a-z.
    """
    if isinstance(keywords, (str, bytes)):
        raise TypeError("keywords must be a sequence of str, not a single " +
                        type(keywords).__name__)
    words: List[str] = []
    for i, keyword in enumerate(keywords):
        if not isinstance(keyword, str):
            raise TypeError(f"keywords[{i}] is {type(keyword).__name__}, not str")
        words += ["--keyword", keyword]
    if not words:
        raise ValueError("keywords is empty")
    if ignore_case:
        words.append("--ignore-case")
    reasons = _brisko.run_steps(values, words)[2]
    # 'holds the keyword "free"': keywords hold no quote.
    return [r[r.index('"') + 1:r.rindex('"')] if r is not None else None for r in reasons]


def domain_checks(values: Values, checks: Sequence[str] = _DOMAIN_CHECKS,
                  servers: Optional[str] = None) -> List[Optional[str]]:
    """Why each address's domain makes it one to remove, None where none does.

    checks: any of "throwaway", "roles", "typos". A likely typo is removed only when DNS shows
    its domain cannot receive mail either, so "typos" asks the DNS servers: servers as
    "ADDR[:PORT][,...]", or None for the system's (/etc/resolv.conf).
    """
    if isinstance(checks, (str, bytes)):
        checks = [checks] if isinstance(checks, str) else checks
    chosen = list(checks)
    for check in chosen:
        if check not in _DOMAIN_CHECKS:
            raise ValueError(f"checks may hold 'throwaway', 'roles' and 'typos', not {check!r}")
    if not chosen:
        raise ValueError("checks is empty")
    words = ["--check-domains=" + ",".join(chosen)]
    if servers is not None:
        words += ["--dns-server", servers]
    return _brisko.run_steps(values, words)[2]


def check_domains(domains: Values, servers: Optional[str] = None,
                  timeout: float = 2.0) -> List[Optional[str]]:
    """Whether each domain can receive mail, asked of DNS servers as Check Domains asks.

    Returns None for a domain that receives mail; for one that cannot, why ("domain does not
    exist", "domain has no mail server", "domain accepts no mail (null MX)", "domain names no
    mail host"); "not checked" where no answer came (the step keeps those addresses). Each
    domain is asked once. servers: "ADDR[:PORT][,...]", or None for the system's. timeout:
    seconds an answer is awaited. RuntimeError when no server answers, or one denies that
    well-known mail domains receive mail (its answers are not trusted).
    """
    return _brisko.check_domains(domains, servers or "", float(timeout))


def dedupe_key(values: Values) -> List[Union[str, bytes]]:
    """The key duplicate removal compares: ASCII letters made small, every other byte kept.

    Values with equal keys are duplicates of one another; group by it in pandas or Dask.
    """
    return _brisko.dedupe_key(values)


def sort_key(values: Values) -> List[bytes]:
    """Keys that order as Brisko's sort does (byte by byte; a str by its UTF-8)."""
    return _brisko.sort_key(values)


__all__ = [
    "CleanResult", "StepRun", "check_domains", "clean", "dedupe_key", "domain_checks",
    "keyword_hits", "sort_key", "validate",
]
