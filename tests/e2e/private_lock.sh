#!/usr/bin/env bash
# Runs a command with this user's one-copy lock folder its own:
#
#   unshare --mount --propagation private bash private_lock.sh FOLDER COMMAND...
#
# (as root of a user namespace of the user's own when not root, the command
# then turning back into the user in one inside it). In the private
# mount namespace unshare makes, FOLDER, where every copy of the game this
# user starts takes its lock (/run/user/UID, else /tmp/pinchwell-UID), is
# covered by an empty tmpfs of the user's, closed to everyone else. The
# command's games lock there at the real path, the path the game finds for
# itself; a game the user has open outside keeps its own lock, which nothing
# here sees or takes. Exit status 77 when no such folder can be made here.
set -uo pipefail
folder="$1"
shift
unable() { echo "skip: cannot give the case a lock folder of its own: $*"; exit 77; }
# the folder the game would make for itself in /tmp, made for it here
[ -d "$folder" ] || mkdir -m 0700 -- "$folder" 2>/dev/null || unable "no $folder"
mount -t tmpfs -o "mode=0700,uid=$(id -u),gid=$(id -g),size=1m" pinchwell-lock "$folder" \
  2>/dev/null || unable "no tmpfs mount over $folder"
exec "$@"
