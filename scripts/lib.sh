# Shared helpers of run.sh and test.sh (sourced, not run).

BUSBENCH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Every Debian package listed in scripts/packages.d/*.txt (comments and blanks dropped).
busbench_packages() {
    cat "$BUSBENCH_ROOT"/scripts/packages.d/*.txt | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u
}

# Installs whatever listed package is missing, with apt-get as root or through sudo.
busbench_install_missing() {
    local missing=()
    local pkg
    for pkg in $(busbench_packages); do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing Debian packages: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            sudo="sudo"
        elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
            sudo="sudo"
        else
            echo "error: these packages are missing and I cannot install them (not root, no sudo):" >&2
            echo "  apt-get install ${missing[*]}" >&2
            return 1
        fi
    fi
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q || return 1
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" || return 1
}

# Configures (once) and builds the given targets (all when none) in build dir $1.
busbench_build() {
    local dir="$1"
    shift
    local cfg=("$@")
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$BUSBENCH_ROOT" -B "$dir" -G Ninja "${BUSBENCH_CMAKE_ARGS[@]}" || return 1
    fi
    if [ ${#cfg[@]} -gt 0 ]; then
        cmake --build "$dir" --parallel "$(nproc)" --target "${cfg[@]}"
    else
        cmake --build "$dir" --parallel "$(nproc)"
    fi
}
