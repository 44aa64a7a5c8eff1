# shellcheck shell=bash
# What the scripts share. Sourcing it moves to the repository's root.

cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit

die() {
    echo "${0##*/}: $*" >&2
    exit 1
}

# Prints the comment at the top of the calling script.
print_usage() {
    sed -n '2,/^[^#]/s/^# \?//p' "scripts/${0##*/}"
}

# Installs what the build needs, and the given Debian packages, as far as they are missing.
install_packages() {
    local package missing=() sudo=()
    for package in g++ cmake make ninja-build libpoco-dev libasio-dev libmsgpack-cxx-dev \
        libmosquitto-dev libcli11-dev "$@"; do
        if [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) != installed* ]]; then
            missing+=("$package")
        fi
    done
    ((${#missing[@]} > 0)) || return 0

    echo "Installing ${missing[*]}"
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Builds a preset into build/PRESET. Further arguments go to CMake's configuration.
build() {
    cmake --preset "$@" --log-level=WARNING >/dev/null
    cmake --build "build/$1"
}
