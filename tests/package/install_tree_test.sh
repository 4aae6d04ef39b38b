#!/usr/bin/env bash
# `cmake --install` into a scratch root: every file where a Debian system looks for it and
# nothing else, the desktop entry and metainfo valid and pointing at each other and at the
# icon, and the installed program answering --version and --help without a display (naming
# the user's data folder when run by an ordinary user) and saying why it cannot open its
# window where there is none.
# Usage: install_tree_test.sh <build folder>
set -euo pipefail
BUILD=$1
ROOT=$(mktemp -d)
trap 'rm -rf "$ROOT"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$ROOT cmake --install "$BUILD" --prefix /usr >/dev/null

expected=(
  usr/bin/padex-config
  usr/lib/udev/rules.d/60-padex-board.rules
  usr/share/applications/org.padex.config.desktop
  usr/share/doc/padex-config/changelog.gz
  usr/share/doc/padex-config/copyright
  usr/share/icons/hicolor/scalable/apps/padex-config.svg
  usr/share/man/man1/padex-config.1.gz
  usr/share/metainfo/org.padex.config.metainfo.xml
)
actual=$(cd "$ROOT" && find . -type f -o -type l | sed 's|^\./||' | sort)
[ "$actual" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
  fail "installed tree differs:"$'\n'"$actual"
[ -x "$ROOT/usr/bin/padex-config" ] || fail "program not executable"

desktop=$ROOT/usr/share/applications/org.padex.config.desktop
desktop-file-validate "$desktop" || fail "desktop entry invalid"
grep -qx "Exec=padex-config" "$desktop" || fail "desktop entry does not start padex-config"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$ROOT/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon named $icon"

metainfo=$ROOT/usr/share/metainfo/org.padex.config.metainfo.xml
# AppStream 1.0 (Debian 13) warns of a missing homepage, which this tool has none of; 0.16
# (Debian 12) knows no such check and refuses to be told about it.
appstreamcli validate --no-net "$metainfo" >/dev/null ||
  appstreamcli validate --no-net --override=url-homepage-missing=info "$metainfo" >/dev/null ||
  fail "metainfo invalid"
grep -qF '<launchable type="desktop-id">org.padex.config.desktop</launchable>' "$metainfo" ||
  fail "metainfo does not name the desktop entry"

gzip -t "$ROOT/usr/share/man/man1/padex-config.1.gz" || fail "man page not gzip"
zcat "$ROOT/usr/share/man/man1/padex-config.1.gz" | grep -q '^\.TH PADEX-CONFIG 1' ||
  fail "man page has no title"

rule=$ROOT/usr/lib/udev/rules.d/60-padex-board.rules
grep -q 'ATTRS{idVendor}=="5131", ATTRS{idProduct}=="2019"' "$rule" || fail "rule names no board"
grep -q 'TAG+="uaccess"' "$rule" || fail "rule gives the user no access"

# The terminal answers need no display.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
[ "$("${nodisplay[@]}" "$ROOT/usr/bin/padex-config" --version)" = "padex-config 1.0" ] ||
  fail "--version"
help=$("${nodisplay[@]}" "$ROOT/usr/bin/padex-config" --help)
for word in "Side files" --set-access-code --read-id --version; do
  grep -q -e "$word" <<<"$help" || fail "--help says nothing of $word"
done
# Without them, no display means a clear message and exit status 1, not Qt's abort; in the
# language the locale, the option or the setting chooses.
nodisplay_says() {  # nodisplay_says <text> [env and options...]
  local want=$1 rc=0 out; shift
  local envs=() opts=()
  for a in "$@"; do [[ $a == -* || $a != *=* ]] && opts+=("$a") || envs+=("$a"); done
  out=$("${nodisplay[@]}" -u LC_ALL -u LC_MESSAGES -u LANG "${envs[@]}" \
        "$ROOT/usr/bin/padex-config" "${opts[@]}" 2>&1) || rc=$?
  # A build with its language fixed says it in that language whatever chooses.
  case ${PADEX_BUILD_LANGUAGE:-auto} in
    en) want="no display" ;;
    zh) want="没有可以打开窗口的显示" ;;
  esac
  [ "$rc" -eq 1 ] && grep -q "$want" <<<"$out" || fail "without a display ($*): $rc $out"
}
conf=$(mktemp -d)
nodisplay_says "no display" LANG=en_US.UTF-8 XDG_CONFIG_HOME="$conf"
nodisplay_says "没有可以打开窗口的显示" LANG=zh_CN.UTF-8 XDG_CONFIG_HOME="$conf"
nodisplay_says "没有可以打开窗口的显示" LANG=en_US.UTF-8 LC_ALL=zh_TW.UTF-8 XDG_CONFIG_HOME="$conf"
nodisplay_says "no display" LANG=zh_CN.UTF-8 XDG_CONFIG_HOME="$conf" --language en
nodisplay_says "没有可以打开窗口的显示" LANG=en_US.UTF-8 XDG_CONFIG_HOME="$conf" --language=zh
mkdir -p "$conf/padex" && printf '[General]\nLanguage=en\n' >"$conf/padex/padex-config.conf"
nodisplay_says "no display" LANG=zh_CN.UTF-8 XDG_CONFIG_HOME="$conf"
nodisplay_says "没有可以打开窗口的显示" LANG=zh_CN.UTF-8 XDG_CONFIG_HOME="$conf" --language zh
rc=0; "${nodisplay[@]}" "$ROOT/usr/bin/padex-config" --language fr >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 2 ] || fail "--language fr accepted: $rc"

# --autostart on writes the session's autostart entry for the installed program, off removes it.
entry=$conf/autostart/padex-config.desktop
XDG_CONFIG_HOME=$conf "${nodisplay[@]}" "$ROOT/usr/bin/padex-config" --autostart on >/dev/null ||
  fail "--autostart on"
grep -qxF "Exec=$ROOT/usr/bin/padex-config" "$entry" || fail "autostart entry: $(cat "$entry")"
desktop-file-validate "$entry" || fail "autostart entry invalid"
XDG_CONFIG_HOME=$conf "${nodisplay[@]}" "$ROOT/usr/bin/padex-config" --autostart off >/dev/null ||
  fail "--autostart off"
[ ! -e "$entry" ] || fail "autostart entry left after off"
rc=0; XDG_CONFIG_HOME=$conf "${nodisplay[@]}" "$ROOT/usr/bin/padex-config" --autostart maybe \
  >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 2 ] && [ ! -e "$entry" ] || fail "--autostart maybe: $rc"
rm -rf "$conf"

# The man page names every option --help lists, and the folders the program keeps files in.
man=$(zcat "$ROOT/usr/share/man/man1/padex-config.1.gz")
for opt in $(grep -oE '^ +(-[a-zA-Z], )?--[a-z-]+' <<<"$help" | grep -oE -- '--[a-z-]+'); do
  grep -qF -- "${opt//-/\\-}" <<<"$man" || fail "the man page lacks $opt"
done
for folder in .local/share/padex-config .config/padex/padex-config.conf .config/autostart; do
  grep -qF "$folder" <<<"$man" || fail "the man page does not name $folder"
done

# An ordinary user may not write /usr/bin: the side files go to the data folder.
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  chmod 755 "$ROOT"
  data=$ROOT/home/.local/share
  mkdir -p "$data" && chown -R nobody "$ROOT/home"
  # (The leak checker's suppressions may lie in a folder that user cannot read.)
  help=$(runuser -u nobody -- "${nodisplay[@]}" -u LSAN_OPTIONS ASAN_OPTIONS=detect_leaks=0 \
         HOME="$ROOT/home" XDG_DATA_HOME="$data" "$ROOT/usr/bin/padex-config" --help)
  grep -qxF "  $data/padex-config/" <<<"$help" || fail "--help names no data folder: $help"
  [ ! -e "$data/padex-config" ] || fail "--help created the data folder"
fi
echo "install tree: 1 passed, 0 failed"
