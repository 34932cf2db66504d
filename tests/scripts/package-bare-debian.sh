#!/usr/bin/env bash
# The package on a machine that has only what it pulls in: a minimal Debian of this machine's
# release, made by debootstrap from the mirrors this machine's apt uses, where
# `apt-get install ./nolby_*.deb` brings in everything Nolby needs. A learner (a user of that
# machine) begins a lesson with the desktop entry's command and the installed app writes the
# demo tutor's reply; then `apt-get remove nolby` leaves nothing of Nolby but the learner's own
# files in their home.
#
# Needs root (debootstrap, chroot, /proc mounted in the new root) and the Debian mirror; without
# them it is skipped (exit 77). Downloaded packages are kept in
# ${XDG_CACHE_HOME:-~/.cache}/nolby-bare-debian, so a later run on this machine fetches little.
#
# Usage: package-bare-debian.sh DEB
set -uo pipefail  # no -e: each check reports its failure and the rest still run
deb=$(realpath "$1")
skip() { echo "skipped: $1"; exit 77; }
[[ $(id -u) -eq 0 ]] || skip "making a Debian root needs root"
command -v debootstrap >/dev/null || skip "no debootstrap (scripts/setup installs it)"

. "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/nolby-bare-debian.XXXXXX")
root="$work/root"
cleanup() {
  umount -l "$root/proc" 2>/dev/null
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
cache=${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/nolby-bare-debian
mkdir -p "$cache"

# This machine's release, and the Debian archives its apt uses for it (no other sources).
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ -n $suite ]] || skip "/etc/os-release names no release"
mapfile -t archives < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' |
                        awk -v s="$suite" '$2 == s || $2 == s "-updates" || $2 == s "-security"' | LC_ALL=C sort -u)
mirror=$(printf '%s\n' "${archives[@]}" | awk -v s="$suite" '$2 == s { print $1; exit }')
[[ -n $mirror ]] || skip "this machine's apt has no Debian archive for $suite"

echo "bare-debian: making a minimal Debian $suite from $mirror (${SECONDS} s)"
debootstrap --variant=minbase --cache-dir="$cache" "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  skip "debootstrap could not make a Debian root (is $mirror reachable?): $(tail -n 3 "$work/debootstrap.log")"
printf 'deb %s\n' "${archives[@]}" >"$root/etc/apt/sources.list"
mount -t proc proc "$root/proc" || skip "cannot mount /proc in the new root"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

cp "$deb" "$root/root/"
cp "$cache"/*.deb "$root/var/cache/apt/archives/" 2>/dev/null
echo "bare-debian: apt-get install ./${deb##*/} (${SECONDS} s)"
in_root apt-get update -qq >"$work/apt.log" 2>&1 || skip "apt-get update failed: $(tail -n 3 "$work/apt.log")"
if ! in_root apt-get install -y -qq "./root/${deb##*/}" >>"$work/apt.log" 2>&1; then
  # A mirror that stops answering is no fault of the package's; anything else is.
  grep -qE 'Failed to fetch|Unable to fetch' "$work/apt.log" && skip "the mirror failed: $(tail -n 3 "$work/apt.log")"
  echo "FAIL: apt-get could not install the package: $(tail -n 20 "$work/apt.log")" >&2
  exit 1
fi
cp -n "$root"/var/cache/apt/archives/*.deb "$cache/" 2>/dev/null
in_root dpkg-query -L nolby >"$work/files"
echo "bare-debian: $(grep -c 'Setting up' "$work/apt.log") packages installed (${SECONDS} s)"

# The system faces that stand in for the ones Nolby does not ship (src/ink/Mag.h, Fig.h) came
# with it: fontconfig finds each family itself, not a fallback.
for family in "DejaVu Sans" "League Spartan" "C059" "Nimbus Roman"; do
  found=$(in_root fc-match -f '%{family}' "$family" 2>&1)
  [[ ,$found, == *",$family,"* ]]
  check $? "the face $family did not come with the package (fontconfig gives $found)"
done

# What the package recommends came with it, as apt-get brings recommended packages: Look Up's
# dictionary, which the installed nolby-ink reads, and xdg-open, which its web search uses.
in_root /usr/lib/nolby/bin/nolby-ink define run >"$work/define.log" 2>&1
check $? "Look Up has no entry for run on the bare Debian: $(cat "$work/define.log")"
in_root sh -c 'command -v xdg-open' >/dev/null
check $? "xdg-open did not come with the package"

# The learner begins a lesson as the desktop's menu would, headless. The root shares this
# machine's loopback, so the app looks for a gateway of the learner's on a free port, finds
# none, and starts the installed one.
entry="$root/usr/share/applications/app.nolby.Nolby.desktop"
command=$(entry_command "$entry")
port=$(free_port)
in_root useradd --create-home learner
in_root install -d -o learner -m 0700 /run/user/learner
in_root runuser -u learner -- env HOME=/home/learner XDG_RUNTIME_DIR=/run/user/learner QT_QPA_PLATFORM=offscreen \
  timeout 180 "$command" --learn "What is a fraction?" -gateway-at "http://127.0.0.1:$port/" \
  -screenshot /home/learner/lesson.png >"$work/app.log" 2>&1
status=$?
check $status "the app ended with $status: $(cat "$work/app.log")"
notebooks="$root/home/learner/.local/share/app.nolby.Nolby/Notebooks"
grep -q '"block"' "$notebooks"/*.json 2>/dev/null
check $? "the app wrote no lesson with the tutor's reply: $(cat "$work/app.log")"

echo "bare-debian: apt-get remove nolby (${SECONDS} s)"
in_root apt-get remove -y -qq nolby >"$work/remove.log" 2>&1
check $? "apt-get could not remove the package: $(cat "$work/remove.log")"
known=$(in_root dpkg-query -W -f '${db:Status-Status}' nolby 2>/dev/null)
[[ -z $known || $known == not-installed ]]
check $? "dpkg still has nolby as $known after its removal"
left=()
while read -r path; do
  [[ -e $root$path && ! -d $root$path ]] && left+=("$path")
done <"$work/files"
[[ -e $root/usr/lib/nolby ]] && left+=(/usr/lib/nolby)
# Anything else named for Nolby, or any text that names it, outside the learner's home, the
# logs and the package file itself (the caches the desktop keeps are rebuilt without it).
while read -r path; do left+=("$path"); done < <(
  cd "$root" && find . -xdev \( -path ./proc -o -path ./home/learner -o -path ./var/log -o -path "./root/${deb##*/}" \) -prune -o -iname '*nolby*' -print)
while read -r path; do left+=("$path"); done < <(
  cd "$root" && grep -rIli --exclude-dir=log --exclude='*-old' nolby ./usr ./etc ./var 2>/dev/null)
((${#left[@]} == 0))
check $? "the removal left: ${left[*]}"
compgen -G "$notebooks/*.json" >/dev/null
check $? "the removal took the learner's notebooks"

finish "bare-debian: all checks passed (${SECONDS} s)"
