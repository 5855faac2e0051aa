# Sourced by the set-up scripts. `apt_locked ARGS...` runs apt-get as root with ARGS, one
# caller of this project at a time, and tries again for a while when apt's own lock is held
# by another program (two builds started at once both reach apt).
apt_locked() {
    local sudo="" tries=0
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    mkdir -p /tmp/velmora-locks 2>/dev/null || true
    until (flock -w 900 9 || exit 1
           $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 "$@"
          ) 9>/tmp/velmora-locks/apt.lock; do
        tries=$((tries + 1))
        if [ $tries -ge 5 ]; then
            echo "apt-get $* failed $tries times" >&2
            return 1
        fi
        sleep 15
    done
}
