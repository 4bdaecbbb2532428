#!/usr/bin/env python3
"""docs/architecture.md against the code, where a fact is cheap to check: every file of src/ is
named there (a header or its source), every file it names exists, the libraries' arrows are
the brisko_ libraries each target links, and it counts the steps the table holds.

Usage: architecture_test.py SOURCE_DIR. Prints each disagreement and fails."""
import os
import re
import sys

NUMBERS = {"four": 4, "five": 5, "six": 6, "seven": 7, "eight": 8}


def main():
    root = sys.argv[1]
    with open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8") as f:
        doc = f.read()
    faults = []

    # Files: those of src/, and those the page names.
    sources = {}
    for folder, _, files in os.walk(os.path.join(root, "src")):
        for name in files:
            if re.search(r"\.(h|cpp|in)$", name):
                sources[name] = os.path.relpath(os.path.join(folder, name), root)
    named = set(re.findall(r"`([\w.]+\.(?:h|cpp|in))`", doc))
    for name, path in sorted(sources.items()):
        stem = re.sub(r"\.(h|cpp|h\.in|cpp\.in)$", "", name)
        if not ({name, stem + ".h", stem + ".cpp"} & named):
            faults.append(f"{path} is not named in docs/architecture.md")
    everywhere = set()
    for top in ("src", "tests", "bench", "fuzz", "data", "cmake"):
        for _, _, files in os.walk(os.path.join(root, top)):
            everywhere.update(files)
    for name in sorted(named):
        if name not in everywhere:
            faults.append(f"docs/architecture.md names {name}, which does not exist")

    # The arrows: the brisko_ libraries each target links.
    links = {}
    for folder, _, files in os.walk(os.path.join(root, "src")):
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            cmake = f.read()
        for target, args in re.findall(r"target_link_libraries\(\s*([\w-]+)([^)]*)\)", cmake):
            links.setdefault(target, set()).update(re.findall(r"\bbrisko_\w+", args))
    block = re.search(r"## The arrows\n\n```\n(.*?)```", doc, re.S)
    if not block:
        faults.append("docs/architecture.md has no arrows block")
    else:
        for line in block.group(1).splitlines():
            parts = [p.strip() for p in line.split("──>")]
            for source, target in zip(parts, parts[1:]):
                name = source.split()[-1] if source else ""
                said = set(re.findall(r"\bbrisko_\w+", target.split("──>")[0]))
                if name in links and said != links[name]:
                    faults.append(f"arrows: {name} links {sorted(links[name])}, the page says "
                                  f"{sorted(said)}")

    # The steps the table holds.
    with open(os.path.join(root, "src", "steps", "step_catalogue.cpp"), encoding="utf-8") as f:
        rows = len(re.findall(r"t\.push_back\(\w+Row\(\)\)", f.read()))
    said = re.search(r"the steps' table, the (\w+) steps", doc)
    if not said or NUMBERS.get(said.group(1)) != rows:
        faults.append(f"docs/architecture.md counts the steps wrong: the table holds {rows}")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
