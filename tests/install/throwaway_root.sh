#!/usr/bin/env bash
# Runs a command as root in a throw-away copy of this machine's root
# folder, so that what it installs, removes or writes there is gone when it
# ends and the machine is left as it was:
#
#   unshare --mount --propagation private bash throwaway_root.sh SCRATCH COMMAND...
#
# In the private mount namespace unshare makes, / is laid under an overlay
# whose upper layer is a tmpfs; the command runs chrooted into it, with
# /proc, /sys and /dev of the machine, and SCRATCH (a folder of the caller's,
# for the files it is given and the logs it leaves) at the same path.
# Exit status 77 when no such root can be made here (no overlay file
# system, no right to mount): the caller's test is then a skip.
set -uo pipefail
scratch="$1"
shift
layers="$scratch/throwaway-layers"
mkdir -p "$layers" || exit 77
unable() { echo "skip: cannot make a throw-away root here: $*"; exit 77; }
mount -t tmpfs -o mode=0755 pinchwell-layers "$layers" 2>/dev/null || unable "no tmpfs mount"
mkdir "$layers/upper" "$layers/work" "$layers/root"
mount -t overlay pinchwell-root -o "lowerdir=/,upperdir=$layers/upper,workdir=$layers/work" \
  "$layers/root" 2>/dev/null || unable "no overlay mount over /"
root="$layers/root"
for m in /proc /sys /dev; do
  mount --rbind "$m" "$root$m" || unable "cannot bind $m"
done
mkdir -p "$root$scratch"
mount --bind "$scratch" "$root$scratch" || unable "cannot bind $scratch"
exec chroot "$root" "$@"
