#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The install and the Debian package, checked as a user meets them:
#   check-package.sh SOURCE_DIR BUILD_DIR VERSION
# - the desktop entry and the AppStream data validate;
# - `make install DESTDIR=... PREFIX=...` into a fresh build folder builds
#   only what it installs, and puts every file in place below DESTDIR and
#   nothing anywhere else;
# - the package builds (`make deb`, Debian's build flags and hardening),
#   lintian finds no error, warning or information tag in it, apt could
#   install it;
# - both, made under `umask 000` and again under `umask 077` (from the same
#   build folders), have folders of mode 0755 and files of 0644 (0755 for
#   the programs), and the copyright file in Debian's machine-readable
#   form, with LICENSE's text and the font's notice;
# - unpacked with dpkg -x, its programs run from there and draw what the
#   build's own programs draw.
# Every failure is reported; the status is 1 if there was any.
set -uo pipefail
src=$1 bin=$2 version=$3
# Not the sub-make of the `make test` that runs us: our make sees only what we pass.
unset MAKEFLAGS MFLAGS MAKELEVEL
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# The programs these checks run, each with the Debian package that has it
# (`make test` installs them): a missing one fails by name, before anything
# else, rather than as a check that seems to find a fault.
missing=
for tool in desktop-file-validate:desktop-file-utils appstreamcli:appstream lintian:lintian file:file \
  man:man-db dpkg-deb:dpkg dpkg-buildflags:dpkg-dev dpkg-shlibdeps:dpkg-dev cpack:cmake; do
  command -v "${tool%%:*}" >/dev/null || missing="${missing:+$missing, }${tool%%:*} (Debian package ${tool#*:})"
done
# check-copyright.py runs on the system's Python, whatever PATH finds first.
/usr/bin/python3 -c 'import debian' 2>/dev/null ||
  missing="${missing:+$missing, }the system Python's module debian (Debian package python3-debian)"
if [ -n "$missing" ]; then
  echo "FAIL: the package checks need programs that are not installed: $missing"
  exit 1
fi

# Every file the install puts below its prefix, sorted.
expected_files() {
  printf '%s\n' bin/m13paint bin/m13paint-draw bin/m13paint-relay share/m13paint/relay.mjs \
    share/applications/org.m13paint.m13paint.desktop \
    share/metainfo/org.m13paint.m13paint.metainfo.xml \
    share/man/man1/m13paint.1.gz share/man/man1/m13paint-draw.1.gz share/man/man1/m13paint-relay.1.gz \
    share/man/fr/man1/m13paint.1.gz \
    share/doc/m13paint/README.md share/doc/m13paint/font-copyright share/doc/m13paint/copyright \
    share/doc/m13paint/changelog.gz
  for page in "$src"/docs/*.md "$src"/docs/images/*.png; do
    [ -e "$page" ] && echo "share/doc/m13paint/${page#"$src"/}"
  done
  for s in 16 32 48 64 128 256; do echo "share/icons/hicolor/${s}x${s}/apps/m13paint.png"; done
}
expected_files | LC_ALL=C sort >"$tmp/expected"

# Checks the tree below ROOT/PREFIX: exactly the files listed in EXPECTED,
# icons of the right sizes, the desktop entry valid, manual pages without
# warnings.
check_tree() {
  local what=$1 root=$2 prefix=$3 expected=$4
  (cd "$root" && find . -type f -o -type l) | sed "s#^\./${prefix#/}/##" | LC_ALL=C sort >"$tmp/found"
  if diff -u "$expected" "$tmp/found" >"$tmp/diff"; then
    pass "$what: every file in place, no other"
  else
    fail "$what: files differ from the expected ones (- missing, + extra):"
    sed -n '3,$p' "$tmp/diff"
  fi
  local s
  for s in 16 32 48 64 128 256; do
    file "$root$prefix/share/icons/hicolor/${s}x${s}/apps/m13paint.png" 2>/dev/null |
      grep -q "PNG image data, $s x $s, 8-bit/color RGBA" || fail "$what: the ${s}x${s} icon is not a $s x $s RGBA PNG"
  done
  desktop-file-validate "$root$prefix/share/applications/org.m13paint.m13paint.desktop" ||
    fail "$what: the installed desktop entry is not valid"
  for page in man1/m13paint man1/m13paint-draw man1/m13paint-relay fr/man1/m13paint; do
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root$prefix/share/man/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$what: man $page warns: $warnings"
  done
  "$src/packaging/check-copyright.py" "$root$prefix/share/doc/m13paint/copyright" "$src/LICENSE" \
    "$src/docs/font-copyright" >"$tmp/copyright.out" 2>&1 && pass "$what: the copyright file" ||
    { fail "$what: the copyright file:"; cat "$tmp/copyright.out"; }
}

# MODE PATH lines (find's %m %p, or made from dpkg-deb -c): every folder
# 755, every file 644 but the programs, 755, made under umask MASK. Fed
# by `< <(...)`, not a pipe: in a pipe's subshell a failure is not counted.
check_modes() {
  local what=$1 mask=$2 bad
  bad=$(awk '
    { mode = $1; path = $2; sub(/\/$/, "", path) }
    $3 == "d" && mode != "755" { print }
    $3 == "f" && path ~ /\/bin\/[^\/]+$/ && mode != "755" { print }
    $3 == "f" && path !~ /\/bin\/[^\/]+$/ && mode != "644" { print }')
  if [ -z "$bad" ]; then
    pass "$what: folders 0755, files 0644 and programs 0755 under umask $mask"
  else
    fail "$what: under umask $mask, modes that do not follow 0755 for folders and 0644 for files (mode path type):"
    printf '%s\n' "$bad"
  fi
}

# The modes a package holds as check_modes takes them, from dpkg-deb -c's
# "drwxr-xr-x root/root 0 DATE TIME ./usr/".
package_modes() {
  dpkg-deb -c "$1" | awk '{
      type = substr($1, 1, 1) == "d" ? "d" : "f"; mode = 0
      for (i = 2; i <= 10; ++i) mode = mode * 2 + (substr($1, i, 1) != "-")
      printf "%o %s %s\n", mode, $6, type }'
}

# The sources of the desktop data.
desktop-file-validate "$src/packaging/org.m13paint.m13paint.desktop" && pass "desktop-file-validate" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net "$src/packaging/org.m13paint.m13paint.metainfo.xml" >"$tmp/as" 2>&1 &&
  pass "appstreamcli validate" || { fail "appstreamcli validate:"; cat "$tmp/as"; }

# make install into DESTDIR, under a prefix that exists nowhere else, from
# a build folder of its own: what it builds is what it needs. The builder's
# umask lets everyone write, which no installed folder may allow.
prefix=/m13paint-install-check-$$
(umask 000 && make -s -C "$src" install BUILD="$tmp/build" JOBS=4 DESTDIR="$tmp/dest" PREFIX="$prefix") \
  >"$tmp/install.log" 2>&1 || { fail "make install:"; cat "$tmp/install.log"; }
# The programs it built: the two it installs and the two that make the
# font and the icons, no test or benchmark.
(cd "$tmp/build" && find . -path ./CMakeFiles -prune -o -path '*/CMakeFiles/*' -prune -o \
  -type f -perm -u+x -print | sed 's#^\./##' | LC_ALL=C sort) >"$tmp/built"
printf '%s\n' assets/m13-fontgen m13paint packaging/m13-icon tools/m13paint-draw >"$tmp/built.expected"
diff -u "$tmp/built.expected" "$tmp/built" >"$tmp/built.diff" && pass "make install built only what it installs" ||
  { fail "make install built other programs than it installs (- missing, + extra):"; sed -n '3,$p' "$tmp/built.diff"; }
check_tree "make install" "$tmp/dest" "$prefix" "$tmp/expected"
check_modes "make install" 000 < <(cd "$tmp/dest" && find ".$prefix" -printf '%m %p %y\n')
# Again under a umask that lets no one else read: nothing new is built.
(umask 077 && make -s -C "$src" install BUILD="$tmp/build" JOBS=4 DESTDIR="$tmp/dest077" PREFIX="$prefix") \
  >"$tmp/install077.log" 2>&1 || { fail "make install under umask 077:"; cat "$tmp/install077.log"; }
check_modes "make install" 077 < <(cd "$tmp/dest077" && find ".$prefix" -printf '%m %p %y\n')
[ ! -e "$prefix" ] || fail "make install wrote to $prefix outside DESTDIR"
# CMake's list of what it installed names paths as seen from DESTDIR: none
# may lie outside the prefix (an absolute destination would ignore it).
if [ -f "$tmp/build/install_manifest.txt" ] && ! grep -v "^$prefix/" "$tmp/build/install_manifest.txt" >"$tmp/outside"; then
  pass "make install: nothing outside the prefix"
else
  fail "make install: installed outside the prefix:"
  cat "$tmp/outside"
fi

# The package, as `make deb` makes it, in a build folder of its own.
(umask 000 && make -s -C "$src" deb DEB_BUILD="$tmp/debbuild" JOBS=4) >"$tmp/deb.log" 2>&1 ||
  { fail "make deb:"; cat "$tmp/deb.log"; }
deb=$(ls "$tmp"/debbuild/packages/m13paint_*.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
  fail "no package was built"
else
  dpkg-deb -f "$deb" Depends | grep -q 'libsdl2-2.0-0' && pass "dependencies from dpkg-shlibdeps" ||
    fail "the package's dependencies lack SDL: $(dpkg-deb -f "$deb" Depends)"
  check_modes "the package" 000 < <(package_modes "$deb")
  # lintian's status is 0 when it found no error; a warning or an
  # information tag (such as a program built without hardening) fails too,
  # its tags or lintian's own complaint telling which.
  if lintian --info "$deb" >"$tmp/lintian" 2>"$tmp/lintian.err"; then
    if grep -q '^[WI]:' "$tmp/lintian"; then
      fail "lintian warns or informs:"
    else
      pass "lintian: no errors, warnings or information tags"
    fi
    cat "$tmp/lintian"
  elif grep -q '^E:' "$tmp/lintian"; then
    fail "lintian reports errors:"
    cat "$tmp/lintian"
  else
    fail "lintian did not run:"
    cat "$tmp/lintian.err"
  fi
  # What apt would do with it here, without doing it.
  apt-get install -s "$deb" >"$tmp/apt" 2>&1 && pass "apt-get install -s" || { fail "apt-get install -s:"; cat "$tmp/apt"; }

  dpkg -x "$deb" "$tmp/root"
  check_tree "the package" "$tmp/root" /usr "$tmp/expected"
  run="$tmp/root/usr/bin"
  out=$("$run/m13paint" --version 2>&1)
  [ "$out" = "m13paint $version" ] && pass "m13paint --version from the package" ||
    fail "m13paint --version from the package said: $out"
  # A headless run from the unpacked package and from the build: the same bytes.
  mkdir -p "$tmp/run" && cd "$tmp/run" || exit 1
  printf 'clock 10:00:00.00\nwait 2\nmove -60 -50\nwait 3\npress left\nwait 3\nrelease left\nwait 3\nscreenshot %s\nkey esc\nwait 3\n' \
    packaged.raw >packaged.txt
  sed 's/packaged.raw/built.raw/' packaged.txt >built.txt
  "$run/m13paint" --headless --script packaged.txt >packaged.out 2>&1
  status=$?
  "$bin/m13paint" --headless --script built.txt >/dev/null 2>&1
  if [ $status -eq 0 ] && [ -s packaged.raw ] && cmp -s packaged.raw built.raw; then
    pass "a headless script from the package"
  else
    fail "a headless script from the package: status $status, $(cat packaged.out)"
  fi
  printf 'disc 160 100 50 14\ntext -1 -1 15 Bonjour\ndump\n' >draw.txt
  "$run/m13paint-draw" <draw.txt >packaged.draw && "$bin/tools/m13paint-draw" <draw.txt >built.draw &&
    cmp -s packaged.draw built.draw && pass "m13paint-draw from the package" || fail "m13paint-draw from the package"
  # The relay from the package, on Debian's node-ws: it listens, and says where.
  dpkg-deb -f "$deb" Recommends | grep -q 'node-ws' && pass "the package recommends node-ws for its relay" ||
    fail "the package's recommends lack node-ws: $(dpkg-deb -f "$deb" Recommends)"
  "$run/m13paint-relay" --port 0 >relay.out 2>&1 &
  relay=$!
  for _ in $(seq 100); do grep -q 'passes live drawings on at ws://127.0.0.1:' relay.out && break; sleep 0.1; done
  grep -q 'passes live drawings on at ws://127.0.0.1:' relay.out && pass "m13paint-relay from the package starts" ||
    fail "m13paint-relay from the package: $(cat relay.out)"
  kill "$relay" 2>/dev/null
  wait "$relay" 2>/dev/null
fi

# The package again under a umask that lets no one else read, from the
# same build folder: only packed anew.
if (umask 077 && make -s -C "$src" deb DEB_BUILD="$tmp/debbuild" JOBS=4) >"$tmp/deb077.log" 2>&1; then
  deb=$(ls "$tmp"/debbuild/packages/m13paint_*.deb 2>/dev/null | head -n 1)
  if [ -n "$deb" ]; then check_modes "the package" 077 < <(package_modes "$deb"); else fail "no package under umask 077"; fi
else
  fail "make deb under umask 077:"
  cat "$tmp/deb077.log"
fi

echo "$failures failures"
[ $failures -eq 0 ]
