#!/usr/bin/env bash
# Runs a validator (desktop-file-validate, appstreamcli validate) and fails on its exit status
# or on any warning or error it prints; hints, infos and pedantic notes pass.
# Usage: validate.sh COMMAND [ARG...]
set -uo pipefail
out=$("$@" 2>&1)
rc=$?
printf '%s\n' "$out"
if [ $rc -ne 0 ]; then
  echo "FAIL: $1 exited with $rc" >&2
  exit 1
fi
if printf '%s\n' "$out" | grep -Eiq '(^|: )(error|warning):|^[EW]: '; then
  echo "FAIL: $1 reported warnings or errors" >&2
  exit 1
fi
