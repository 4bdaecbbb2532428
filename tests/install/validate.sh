#!/usr/bin/env bash
# Runs a validator (desktop-file-validate, appstreamcli validate) and fails on its exit status
# or on any error, warning or (appstreamcli) info it prints; desktop-file-validate's hints and
# appstreamcli's pedantic notes pass.
# Usage: validate.sh COMMAND [ARG...]
set -uo pipefail
out=$("$@" 2>&1)
rc=$?
printf '%s\n' "$out"
if [ $rc -ne 0 ]; then
  echo "FAIL: $1 exited with $rc" >&2
  exit 1
fi
if printf '%s\n' "$out" | grep -Eq '(^|: )(error|warning):|^[EWI]: '; then
  echo "FAIL: $1 reported warnings, errors or infos" >&2
  exit 1
fi
