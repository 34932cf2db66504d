#!/usr/bin/env bash
# The Debian package that scripts/package made, checked as a distribution checks one and used as
# a learner would: its name and control fields; lintian finds no error or warning; the
# software-centre metadata and the desktop entry validate and agree with each other and with the
# package; the files that matter are there (the programs, their fonts and prompts, the entry,
# the icon, the metadata, the manual pages, which name every option and command the programs
# take); installed into a scratch root with dpkg, each program prints the package's version and
# the desktop entry's command writes a lesson with the demo tutor; removed, it leaves the root
# as it found it. tests/scripts/package-bare-debian.sh installs it on a bare Debian with apt-get.
#
# Usage: package.sh SOURCE_DIR DEB
set -uo pipefail  # no -e: each check reports its failure and the rest still run
src=$(cd "$1" && pwd)
deb=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/nolby-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$src/tests/scripts/checks.sh"

# --- the package as a file, and its control fields ------------------------------------------
field() { dpkg-deb --field "$deb" "$1"; }
version=$(field Version)
arch=$(dpkg --print-architecture)
[[ ${deb##*/} == "nolby_${version}_${arch}.deb" ]]
check $? "the package is named ${deb##*/}, not nolby_${version}_${arch}.deb"
[[ $(field Package) == nolby && $(field Architecture) == "$arch" && $(field Section) == education &&
   $(field Priority) == optional && $(field Maintainer) == *'<'*@*'>' ]]
check $? "the control fields are not as they should be: $(dpkg-deb --field "$deb")"
depends=$(field Depends)
# From the programs' libraries, and the data they read that no library names.
for needed in 'libqt6widgets6 ' 'libcairo2 ' 'libharfbuzz0b ' 'libmicrohttpd12 ' fonts-dejavu-core fonts-league-spartan fonts-urw-base35; do
  [[ $depends == *"$needed"* ]]
  check $? "Depends has no $needed: $depends"
done
# What the app does without, saying so: Look Up's dictionary, and xdg-open for its web search.
recommends=$(field Recommends)
for wanted in qt6-wayland wordnet-base xdg-utils; do
  [[ ,$recommends, == *", $wanted,"* || ,$recommends, == *",$wanted,"* ]]
  check $? "Recommends has no $wanted: $recommends"
  [[ $depends != *"$wanted"* ]]
  check $? "Depends holds $wanted, which the app does without: $depends"
done
[[ $depends != *'${'* ]]
check $? "Depends holds a substitution left unmade: $depends"

lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1
check $? "lintian found errors or warnings: $(cat "$work/lintian.log")"

# --- its files ---------------------------------------------------------------------------------
x="$work/contents"
dpkg-deb --extract "$deb" "$x"
for program in nolby nolby-gateway nolby-ink; do
  [[ -x $x/usr/lib/nolby/bin/$program && $(readlink "$x/usr/bin/$program") == "../lib/nolby/bin/$program" ]]
  check $? "$program is not in lib/nolby/bin with a command in usr/bin"
  [[ -s $x/usr/share/man/man1/$program.1.gz ]]
  check $? "no manual page for $program"
done
for resource in Fonts/Excalifont.ttf Fonts/ShantellSans.ttf Fonts/Caveat.ttf Fonts/Fraunces.ttf Fonts/Newsreader.ttf \
                Fonts/Newsreader-Italic.ttf Prompts/tutor.md Prompts/page-wide.md; do
  cmp -s "$x/usr/lib/nolby/resources/$resource" "$src/build/resources/$resource"
  check $? "the package's $resource is not the build's"
done
for doc in copyright changelog.gz; do
  [[ -s $x/usr/share/doc/nolby/$doc ]]
  check $? "no $doc in usr/share/doc/nolby"
done
[[ -s $x/usr/share/icons/hicolor/scalable/apps/nolby.svg ]]
check $? "no icon in the hicolor theme"
# Nothing strays outside the places a package of an app keeps its files.
strays=$(dpkg-deb --contents "$deb" | awk '{ print $6 }' | grep -vE '^\./(|usr/?|usr/bin/.*|usr/lib/?|usr/lib/nolby/.*|usr/share/?|usr/share/(applications|metainfo|doc|man|man/man1|lintian|lintian/overrides|icons|icons/hicolor|icons/hicolor/scalable|icons/hicolor/scalable/apps)/?|usr/share/(applications|metainfo|doc/nolby|man/man1|lintian/overrides|icons/hicolor/scalable/apps)/.*)$' || true)
[[ -z $strays ]]
check $? "files outside the app's places: $strays"

# The manual pages name every option of the gateway and of the app, and every command of nolby-ink.
page() { zcat "$x/usr/share/man/man1/$1.1.gz" | sed 's/\\-/-/g'; }
for option in $("$x/usr/lib/nolby/bin/nolby-gateway" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
  page nolby-gateway | grep -qF -- "$option"
  check $? "the gateway's manual page does not name $option"
done
for option in $("$x/usr/lib/nolby/bin/nolby" --help | grep -oE -- '(^| )--?[a-z][a-zA-Z-]*' | sort -u); do
  page nolby | grep -qE -- "(^|[ .])$option( |\$)"
  check $? "the app's manual page does not name $option"
done
for command in $("$x/usr/lib/nolby/bin/nolby-ink" 2>&1 | sed -nE 's/^  nolby-ink ([a-z]+).*/\1/p'); do
  page nolby-ink | grep -qE "^\.BI? $command( |$)"
  check $? "nolby-ink's manual page does not name its command $command"
done

# --- the metadata and the desktop entry ---------------------------------------------------------
metainfo="$x/usr/share/metainfo/app.nolby.Nolby.metainfo.xml"
entry="$x/usr/share/applications/app.nolby.Nolby.desktop"
appstreamcli validate --no-net --strict "$metainfo" >"$work/appstream.log" 2>&1
check $? "the metadata does not validate: $(cat "$work/appstream.log")"
desktop-file-validate "$entry" >"$work/desktop.log" 2>&1 && [[ ! -s $work/desktop.log ]]
check $? "the desktop entry does not validate: $(cat "$work/desktop.log")"
xpath() { xmllint --xpath "$1" "$metainfo"; }
[[ $(xpath 'string(/component/id)').desktop == "$(xpath 'string(/component/launchable[@type="desktop-id"])')" && -f $entry ]]
check $? "the metadata's id and launchable do not name the desktop entry ${entry##*/}"
[[ $(xpath 'string(/component/releases/release[1]/@version)') == "$version" ]]
check $? "the metadata's newest release is not the package's version $version"
[[ $(xpath 'count(/component/screenshots/screenshot)') -ge 2 ]]
check $? "the metadata shows fewer than two screenshots"
for url in $(xpath '/component/screenshots/screenshot/image/text()'); do
  [[ -s $src/resources/screenshots/${url##*/} ]]
  check $? "the screenshot $url is not kept in resources/screenshots"
done
for binary in $(xpath '/component/provides/binary/text()'); do
  [[ -L $x/usr/bin/$binary ]]
  check $? "the metadata provides $binary, which the package has not"
done
check_entry "$entry" /usr/bin/nolby

# --- installed into a scratch root, used, and removed ------------------------------------------
scratch="$work/root"
mkdir -p "$scratch/var/lib/dpkg/info" "$scratch/var/lib/dpkg/updates"
: >"$scratch/var/lib/dpkg/status"
before=$(cd "$scratch" && find . | LC_ALL=C sort)
dpkg=(dpkg --root="$scratch" --force-depends --force-not-root --log=/dev/null)
"${dpkg[@]}" --install "$deb" >"$work/dpkg.log" 2>&1
check $? "dpkg could not install the package into a scratch root: $(cat "$work/dpkg.log")"
for program in nolby nolby-gateway nolby-ink; do
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$scratch/usr/bin/$program" --version 2>&1)
  [[ $said == "$program $version" ]]
  check $? "the installed $program --version said '$said', not '$program $version'"
done

# The desktop entry's command, inside the scratch root, begins a lesson.
begin_lesson "$scratch$(entry_command "$entry")" "$work"

"${dpkg[@]}" --remove nolby >"$work/dpkg.log" 2>&1
check $? "dpkg could not remove the package: $(cat "$work/dpkg.log")"
after=$(cd "$scratch" && find . -not -path './var/lib/dpkg/*' | LC_ALL=C sort)
[[ $after == "$(grep -v '^\./var/lib/dpkg/' <<<"$before")" ]] && ! grep -q '^Package: nolby$' "$scratch/var/lib/dpkg/status"
check $? "removing the package left: $(diff <(echo "$before") <(echo "$after"))"

finish "package: all checks passed ($(dpkg-deb --contents "$deb" | wc -l) paths in ${deb##*/})"
