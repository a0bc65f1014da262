# Sourced by the scripts that make or use a cross build's libraries (the Windows sysroot, the
# macOS ones). One lock per cache folder: a run of scripts/windows-deps or scripts/macos-deps,
# which may remove and replace libraries, holds it alone; a build that compiles or links against
# them holds it shared, so nothing is removed under it. A run that has to wait says so, instead
# of seeming to hang.
#
#   lock_sysroot FILE exclusive|shared
#
# takes the lock on descriptor 9, which holds it until the script and what it started end.
lock_sysroot() {
    local file=$1 mode=$2 how=-x
    [ "$mode" = shared ] && how=-s
    exec 9>>"$file"
    if ! flock -n "$how" 9; then
        if [ "$mode" = shared ]; then
            echo "Waiting for the sysroot lock $file: its libraries are being built" >&2
        else
            echo "Waiting for the sysroot lock $file: another build is making or using the sysroot" >&2
        fi
        flock "$how" 9
    fi
}
