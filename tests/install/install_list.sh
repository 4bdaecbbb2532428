#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR under two prefixes and checks what lands there:
# exactly the listed files under the prefix, the program executable, every PNG icon a PNG of
# the size its folder names, and the menu entry and metainfo naming the installed icon and
# menu entry.
# Usage: install_list.sh BUILD_DIR EXPECTED_LIST SCRATCH_DIR APP_ID
set -euo pipefail
build=$1 expected=$2 scratch=$3 id=$4
fail() { echo "FAIL ($prefix): $*" >&2; exit 1; }

# Width and height from a PNG's header, as "WxH"; empty when the file is no PNG.
png_size() {
  local magic
  magic=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
  [ "$magic" = 89504e470d0a1a0a ] || return 0
  local w h
  w=$(od -An -tu1 -j16 -N4 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  h=$(od -An -tu1 -j20 -N4 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  echo "${w}x${h}"
}

for prefix in /usr/local /opt/brisko; do
  rm -rf "$scratch"
  DESTDIR=$scratch cmake --install "$build" --prefix "$prefix" >/dev/null
  root=$scratch$prefix
  [ -d "$root" ] || fail "nothing installed under $prefix"
  outside=$(cd "$scratch" && find . \( -type f -o -type l \) | sed 's|^\.||' | grep -v "^$prefix/" || true)
  [ -z "$outside" ] || fail "files outside the prefix: $outside"
  if ! diff -u "$expected" <(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort); then
    fail "installed files differ from $expected"
  fi
  [ -x "$root/bin/brisko" ] || fail "bin/brisko is not executable"
  [ -x "$root/bin/brisko-clean" ] || fail "bin/brisko-clean is not executable"
  for png in "$root"/share/icons/hicolor/*/apps/*.png; do
    folder=$(basename "$(dirname "$(dirname "$png")")")
    size=$(png_size "$png")
    [ "$size" = "$folder" ] || fail "$png is '${size:-not a PNG}', expected $folder"
  done
  # The window's link opens the user guide beside its bin folder.
  [ -s "$root/share/brisko/usage.md" ] || fail "no user guide where the window's link looks"
  grep -qx "Icon=$id" "$root/share/applications/$id.desktop" || fail "menu entry names another icon"
  grep -qx "Exec=brisko %f" "$root/share/applications/$id.desktop" || fail "menu entry runs another command"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
    "$root/share/metainfo/$id.metainfo.xml" || fail "metainfo launches another menu entry"
done
rm -rf "$scratch"
echo "installed files as listed under /usr/local and /opt/brisko"
