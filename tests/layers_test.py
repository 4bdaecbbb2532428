#!/usr/bin/env python3
"""The layers' arrows point one way: a file in src/ includes headers of its own layer and the
layers below it only (core < list, settings < steps < ui < app; python beside app, over the
Qt-free libraries), and the layers that know no
Qt include none of its headers.

Usage: layers_test.py SOURCE_DIR. Prints each include that breaks the rule and fails."""
import os
import re
import sys

# What each layer may include, its own included.
ALLOWED = {
    "core": {"core"},
    "list": {"core", "list"},
    "settings": {"core", "settings"},
    "steps": {"core", "list", "steps"},
    "ui": {"core", "list", "settings", "steps", "ui"},
    "app": {"core", "list", "settings", "steps", "ui", "app"},
    # The Python module: brisko-clean's run over Python's values, no window.
    "python": {"core", "list", "settings", "steps", "app", "python"},
}
# Files of these layers may include Qt only when their name says they are Qt's.
QT_FREE = {"core", "list", "steps", "python"}
QT_FILES = re.compile(r"^(qt_|settings_\w+_store|main\.cpp|command_line)")
OURS = re.compile(r'^\s*#\s*include\s+"(\w+)/')
QT = re.compile(r"^\s*#\s*include\s+<Q")


def main():
    src = os.path.join(sys.argv[1], "src")
    faults = []
    for layer, allowed in ALLOWED.items():
        for folder, _, files in os.walk(os.path.join(src, layer)):
            for name in sorted(files):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        ours = OURS.match(line)
                        if ours and ours.group(1) in ALLOWED and ours.group(1) not in allowed:
                            faults.append(f"{path}:{number}: {layer} includes {ours.group(1)}: "
                                          f"{line.strip()}")
                        qt_free = layer in QT_FREE or not QT_FILES.match(name)
                        if QT.match(line) and qt_free:
                            faults.append(f"{path}:{number}: Qt in a Qt-free file: {line.strip()}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
