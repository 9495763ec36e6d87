#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command in a brand-new Debian root, as on a user's new machine:
# Debian's required and important packages and apt only (no make, no git,
# no node), the checkout's committed HEAD cloned in as /root/m, a clean
# environment and no display. Nothing installed on this machine by hand is
# there, so a step the README's commands forget to install fails here.
#
#   .ci/fresh-root.sh COMMAND            (as root: it uses chroot and mount)
#   ROOT=DIR .ci/fresh-root.sh COMMAND   (the root kept in DIR: the next call
#                                         goes on where this one ended)
# Without ROOT the root is made in a temporary folder and removed after.
# The command's exit status is this script's.
set -euo pipefail
[ "$(id -u)" = 0 ] || { echo "fresh-root: run as root (it uses chroot and mount)" >&2; exit 2; }
cmd=${1:?usage: fresh-root.sh COMMAND}
checkout=$(git rev-parse --show-toplevel)
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
keep=${ROOT:-}
root=${ROOT:-$(mktemp -d)/root}
if [ ! -d "$root/etc" ]; then
  "$checkout/tools/install-deps.sh" mmdebstrap
  # No mirror named: mmdebstrap takes this machine's own apt sources.
  mmdebstrap --quiet --mode=root --variant=debootstrap "$release" "$root"
fi
root=$(cd "$root" && pwd)
[ -d "$root/root/m" ] || git clone -q "$checkout" "$root/root/m"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Where this machine's network re-signs TLS with a local authority, node in
# the root needs this machine's certificates to reach the npm registry.
cp /etc/ssl/certs/ca-certificates.crt "$root/etc/host-ca.crt" 2>/dev/null || true
mounted=()
mnt() {
  mount "$@"
  mounted=("${@: -1}" "${mounted[@]}")
}
cleanup() {
  for m in "${mounted[@]}"; do umount -l "$m" || true; done
  # --one-file-system: never through a mount left behind into this machine's own files.
  [ -n "$keep" ] || rm -rf --one-file-system "$(dirname "$root")"
}
trap cleanup EXIT
mnt -t proc proc "$root/proc"
mnt --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mnt -t tmpfs -o size=2g tmpfs "$root/dev/shm"
mnt -t tmpfs -o size=8g tmpfs "$root/tmp"
mnt -t sysfs sys "$root/sys"
echo "== $cmd   (in a fresh $release root)"
set +e
chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb NODE_EXTRA_CA_CERTS=/etc/host-ca.crt \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin sh -c "cd /root/m && $cmd"
rc=$?
echo "== exit $rc"
exit $rc
