#!/usr/bin/env bash
# Builds the Debian package of the suite: busbench_<version>_<arch>.deb in the build dir.
#
#   scripts/package-deb.sh [build dir]     (default: build)
#
# Installs what is missing, configures the tree (RelWithDebInfo) when it is new, builds
# it, makes the package with CPack (dependencies by dpkg-shlibdeps) and runs lintian on
# it; exits non-zero when any step fails or lintian reports an error.
set -u
source "$(dirname "$0")/lib.sh"
cd "$BUSBENCH_ROOT"
case "${1:-}" in -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
dir="${1:-build}"

busbench_install_missing || exit 1
BUSBENCH_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
busbench_build "$dir" || exit 1

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")"
rm -f "$dir"/busbench_"$version"_*.deb
(cd "$dir" && cpack -G DEB) || exit 1
deb="$(ls "$dir"/busbench_"$version"_*.deb)" || exit 1
echo "package: $deb"

lint="$(lintian --tag-display-limit 0 "$deb" 2>&1)"
[ -n "$lint" ] && echo "$lint"
if echo "$lint" | grep -q '^E: '; then
    echo "package-deb.sh: lintian reports errors" >&2
    exit 1
fi
