#!/usr/bin/env bash
# The packaging checks, one case per CTest test:
#   check_package.sh desktop|metainfo|icons|lintian|contents|depends|installed|completion
# Environment (set by packaging/CMakeLists.txt): HOLVANE_SOURCE_DIR,
# HOLVANE_BINARY_DIR, HOLVANE_APP_ID, HOLVANE_VERSION.
set -euo pipefail

src=$HOLVANE_SOURCE_DIR
bin=$HOLVANE_BINARY_DIR
id=$HOLVANE_APP_ID
tmp=$(mktemp -d)
sim_pid=""
cleanup() {
  if [[ -n $sim_pid ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

the_package() {
  local arch
  arch=$(dpkg --print-architecture)
  local deb="$bin/holvane_${HOLVANE_VERSION}_${arch}.deb"
  [[ -f $deb ]] || fail "no package $deb: run scripts/package (or cpack in $bin) first"
  echo "$deb"
}

# Installs the package into a throw-away root with dpkg itself. Its
# dependencies are the host's business (case "depends"), not the empty root's.
install_into() {
  local root=$1 deb=$2
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  dpkg --root="$root" --force-not-root --force-depends --log=/dev/null -i "$deb" >"$tmp/dpkg.log" 2>&1 ||
    { cat "$tmp/dpkg.log" >&2; fail "dpkg -i into $root"; }
}

case ${1:-} in
desktop)
  entry="$bin/packaging/$id.desktop"
  desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
  # Qt names X11 windows after the executable (WM_CLASS "holvane_gui"), and
  # the window manager matches the launch to them by it.
  grep -qx 'StartupWMClass=holvane_gui' "$entry" || fail "StartupWMClass is not the executable's name"
  grep -qx "Icon=$id" "$entry" || fail "Icon is not $id"
  grep -q '^Exec=/.*/holvane_gui$' "$entry" || fail "Exec does not start holvane_gui by its installed path"
  ;;

metainfo)
  # Errors and warnings fail. The one note left is that the id's domain
  # (holvane.example, the placeholder of the provider's pages) has no known TLD.
  appstreamcli validate --no-net "$bin/packaging/$id.metainfo.xml" || fail "appstreamcli validate"
  grep -q '<project_license>GPL-3.0-or-later</project_license>' "$bin/packaging/$id.metainfo.xml" \
    || fail "the metainfo does not name GPL-3.0-or-later"
  ;;

icons)
  # The committed PNGs are what make_icons.sh renders from the SVG today.
  sh "$src/packaging/icons/make_icons.sh" "$tmp/hicolor"
  for size in 16 24 32 48 64 128 256; do
    committed="$src/packaging/icons/hicolor/${size}x${size}/apps/$id.png"
    [[ -f $committed ]] || fail "missing $committed"
    [[ $(identify -format '%wx%h' "$committed") == "${size}x${size}" ]] || fail "$committed is not ${size}x${size}"
    differing=$(compare -metric AE -fuzz 2% "$committed" "$tmp/hicolor/${size}x${size}/apps/$id.png" null: 2>&1 || true)
    [[ $differing == 0 ]] || fail "$committed differs from the SVG in $differing pixels: run make_icons.sh"
  done
  ;;

lintian)
  deb=$(the_package)
  # Errors fail; warnings and notes are printed for the reader.
  lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/holvane/copyright >"$tmp/copyright"
  grep -qx 'License: GPL-3.0-or-later' "$tmp/copyright" || fail "the copyright file does not name GPL-3.0-or-later"
  grep -q '/usr/share/common-licenses/GPL-3' "$tmp/copyright" || fail "the copyright file does not point at the common licence"
  ;;

contents)
  deb=$(the_package)
  # Every path of the package, links with their targets, against the list.
  dpkg-deb --contents "$deb" >"$tmp/listing"
  awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' "$tmp/listing" |
    sed 's|^\./|/|; s|/$||' | grep -v '^$' | sort >"$tmp/contents"
  sort "$src/packaging/tests/contents.txt" >"$tmp/expected"
  diff -u "$tmp/expected" "$tmp/contents" || fail "the package's files differ from packaging/tests/contents.txt"
  grep -q '^-rwxr-xr-x root/root .* ./usr/lib/holvane/holvane_gui$' "$tmp/listing" ||
    fail "holvane_gui is not an executable owned by root"
  ;;

depends)
  deb=$(the_package)
  depends=$(dpkg-deb --field "$deb" Depends)
  echo "Depends: $depends"
  for needed in libc6 libstdc++6 libssl3 zlib1g libpng16-16 libsecret-1-0 libqt6core6 libqt6gui6 libqt6widgets6; do
    [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] || fail "Depends lacks $needed"
  done
  # A sanitizer or test build must never be what gets packaged.
  if grep -Eq 'libasan|libubsan|libtsan|libgtest|libbenchmark|-dev\b' <<<"$depends"; then
    fail "Depends names a sanitizer, test or development package"
  fi
  # Every dependency resolves on this Debian release.
  apt-get --simulate install "$deb" >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt cannot satisfy Depends"; }
  ;;

installed)
  deb=$(the_package)
  root="$tmp/root"
  install_into "$root" "$deb"
  export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_DATA_HOME="$tmp/home/data"
  export XDG_RUNTIME_DIR="$tmp/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS

  for program in holvane_gui holvane_ctl holvane_provider_sim holvane_langpack; do
    "$root/usr/bin/$program" --help >"$tmp/help" || fail "$program --help"
    grep -qi 'usage' "$tmp/help" || fail "$program --help prints no usage"
    [[ $("$root/usr/bin/$program" --version) == "$program $HOLVANE_VERSION" ]] || fail "$program --version"
  done
  # Started through the link in bin/, the console finds its folder in lib/.
  grep -q "(here $root/usr/lib/holvane)" <(timeout 60 "$root/usr/bin/holvane_gui" --help) ||
    fail "holvane_gui does not see its own folder behind the link"

  # The console starts, runs its message loop and shuts down in full.
  out=$(QT_QPA_PLATFORM=offscreen HOLVANE_DEV_STARTUP=quit HOLVANE_DEV_STALE_COPIES_BELOW="$tmp/none" \
    timeout 120 "$root/usr/bin/holvane_gui") || fail "holvane_gui exited with $?"
  [[ $out == running\ * ]] || fail "holvane_gui never ran its message loop: $out"

  # The simulator with the installed example scenario, and holvane_ctl
  # signing its demo room in.
  "$root/usr/bin/holvane_provider_sim" --scenario "$root/usr/share/holvane/scenarios/example.json" \
    --central-port 0 --data-dir "$tmp/sim" >"$tmp/sim.out" 2>"$tmp/sim.log" &
  sim_pid=$!
  central=""
  for _ in $(seq 1 600); do
    central=$(sed -n 's/^central \(127\.0\.0\.1:[0-9]*\)$/\1/p' "$tmp/sim.out")
    [[ -n $central ]] && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$tmp/sim.log" >&2; fail "the simulator did not start"; }
    sleep 0.1
  done
  [[ -n $central ]] || fail "the simulator reported no port within a minute"
  printf 'quit\n' | HOLVANE_PASSWORD=demo-password timeout 120 "$root/usr/bin/holvane_ctl" \
    --central "$central" signin demo >"$tmp/ctl.out" || { cat "$tmp/ctl.out" >&2; fail "holvane_ctl signin demo"; }
  grep -q '^signed_in ' "$tmp/ctl.out" || { cat "$tmp/ctl.out" >&2; fail "holvane_ctl did not sign the room in"; }

  # Removing the package leaves nothing behind.
  dpkg --root="$root" --force-not-root --log=/dev/null -r holvane >"$tmp/dpkg.log" 2>&1 ||
    { cat "$tmp/dpkg.log" >&2; fail "dpkg -r"; }
  left=$(cd "$root" && find . -path ./var -prune -o -mindepth 1 -print)
  [[ -z $left ]] || fail "left behind after dpkg -r: $left"
  ;;

completion)
  deb=$(the_package)
  root="$tmp/root"
  mkdir -p "$root"
  dpkg-deb -x "$deb" "$root"
  [[ -f /usr/share/bash-completion/bash_completion ]] || fail "bash-completion is not installed (scripts/setup)"
  # case: words typed so far (the last is being completed) -> expected candidates
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    status=0
    check() {
      local expected=$1; shift
      COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
      COMPREPLY=()
      _holvane_ctl
      local got="${COMPREPLY[*]}"
      if [[ "$got" != "$expected" ]]; then
        echo "FAIL: holvane_ctl ${COMP_WORDS[*]}: got \"$got\", expected \"$expected\"" >&2
        status=1
      fi
    }
    check "signin"                 holvane_ctl s
    check "--central"              holvane_ctl --c
    check "--json"                 holvane_ctl --central 127.0.0.1:2779 --j
    check "signin register"        holvane_ctl --json ""
    check ""                       holvane_ctl --central ""
    check ""                       holvane_ctl signin demo --
    check "--email"                holvane_ctl register demo --e
    check "deaf"                   holvane_ctl register demo --type d
    check "recommended"            holvane_ctl register demo --video r
    exit $status
  ' check "$root/usr/share/bash-completion/completions/holvane_ctl" || fail "completion"
  ;;

*)
  echo "usage: check_package.sh desktop|metainfo|icons|lintian|contents|depends|installed|completion" >&2
  exit 2
  ;;
esac
