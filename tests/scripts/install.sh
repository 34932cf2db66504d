#!/usr/bin/env bash
# scripts/install into a scratch prefix (beside a desktop entry of another program, over an
# earlier install whose desktop entry had another name, which goes): the desktop entry passes
# desktop-file-validate and names the installed command, the icon is in the hicolor theme, the
# entry's Exec runs the installed app, which finds its fonts, prompts and the gateway it starts
# beside it and writes a lesson; scripts/uninstall then leaves the prefix exactly as it was.
#
# Usage: install.sh SOURCE_DIR BUILD_DIR
set -uo pipefail  # no -e: each check reports its failure and the rest still run
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
if [[ $build != "$src/build" ]]; then
  echo "skipped: scripts/install builds in $src/build, and this build is $build"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/nolby-install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$src/tests/scripts/checks.sh"

prefix="$work/prefix with space"
mkdir -p "$prefix/share/applications"
echo "[Desktop Entry]" >"$prefix/share/applications/other.desktop"
before=$(cd "$prefix" && find . | sort)
# An earlier install, whose desktop entry had another name: this one takes its place.
stale="$prefix/share/applications/nolby.desktop"
mkdir -p "$prefix/lib/nolby"
echo "[Desktop Entry]" >"$stale"
printf 'f %s\nf %s\nd %s\nd %s\n' "$stale" "$prefix/lib/nolby/installed" "$prefix/lib/nolby" "$prefix/lib" >"$prefix/lib/nolby/installed"

"$src/scripts/install" "$prefix" >"$work/install.log" 2>&1
check $? "scripts/install failed: $(cat "$work/install.log")"

entry="$prefix/share/applications/app.nolby.Nolby.desktop"
[[ ! -e $stale ]]
check $? "the earlier install's desktop entry was left beside the new one"
desktop-file-validate "$entry"
check $? "desktop-file-validate rejected the installed entry"
check_entry "$entry" "$prefix/bin/nolby"
[[ -s $prefix/share/icons/hicolor/scalable/apps/nolby.svg ]]
check $? "no icon in the hicolor theme"
for program in nolby nolby-gateway nolby-ink; do
  [[ -x $prefix/bin/$program ]]
  check $? "$program is not installed in bin/"
done

# The entry's Exec, as a launcher runs it, begins a lesson headless: the installed app starts
# the installed gateway and writes the tutor's reply.
begin_lesson "$(entry_command "$entry")" "$work"

"$src/scripts/uninstall" "$prefix" >"$work/uninstall.log" 2>&1
check $? "scripts/uninstall failed: $(cat "$work/uninstall.log")"
after=$(cd "$prefix" && find . | sort)
[[ $after == "$before" ]]
check $? "the prefix is not as it was: $(diff <(echo "$before") <(echo "$after"))"

finish "install: all checks passed"
