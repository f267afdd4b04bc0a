# Sourced first by a test script that mounts disks of its own, with the
# script's arguments:
#   source "$(dirname "${BASH_SOURCE[0]}")/../support/mount_namespace.sh" "$@"
# Outside a mount namespace of the test's own it runs the script again
# inside one: a plain one where the user may make it (root), else one
# inside a user namespace of its own, where tmpfs may be mounted too. Where
# neither can be had the script is skipped (exit 77). Inside, the script
# goes on after the source line; $ZUZ_MOUNT_NAMESPACE says which kind it
# got.
if [ -z "${ZUZ_MOUNT_NAMESPACE:-}" ]; then
    if unshare -m true 2>/dev/null; then
        ZUZ_MOUNT_NAMESPACE=mount exec unshare -m bash "$0" "$@"
    fi
    if unshare -r -m true 2>/dev/null; then
        ZUZ_MOUNT_NAMESPACE=user exec unshare -r -m bash "$0" "$@"
    fi
    echo "SKIPPED: $(basename "$0"): no mount namespace can be made here (neither as root nor in a user namespace)"
    exit 77
fi
