#!/usr/bin/env bash
# Fetches Debian's source package of libdeflate, at the pinned version, for
# the builds that compile it from source (the Windows build links it
# statically; Debian has no mingw build of it). apt does the fetch from a
# deb-src entry for the machine's own Debian mirror, written into a sources
# file of our own under build/deps/apt, with its own index folder, so the
# system's apt configuration is neither read for sources nor changed. apt
# checks the signed Release file and the hashes of every file it fetches.
# The unpacked tree goes to build/deps/libdeflate-<upstream version>, with
# the Debian version in its .debian-version file. Does nothing when that tree
# is there already; fails with a clear message when the mirror does not
# carry the pinned version.
# The pinned version is STUB_LIBDEFLATE_VERSION in cmake/Libdeflate.cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^set(STUB_LIBDEFLATE_VERSION "\(.*\)")$/\1/p' cmake/Libdeflate.cmake)
[ -n "$version" ] || { echo "fetch-libdeflate: no pinned version in cmake/Libdeflate.cmake" >&2; exit 1; }
upstream=${version%-*}
deps=$PWD/build/deps
tree=$deps/libdeflate-$upstream

[ "$(cat "$tree/.debian-version" 2>/dev/null)" = "$version" ] && exit 0

mkdir -p "$deps"
exec 9>"$deps/.fetch.lock"
flock 9
[ "$(cat "$tree/.debian-version" 2>/dev/null)" = "$version" ] && exit 0

# The mirror and release the machine takes its own Debian packages from.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
mirror=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME) $(ORIGIN) $(LABEL)' 'Created-By: Packages' |
  awk -v c="$codename" '$2 == c && $3 == "Debian" && $4 == "Debian" { print $1; exit }')
if [ -z "$codename" ] || [ -z "$mirror" ]; then
  echo "fetch-libdeflate: found no Debian mirror for release '$codename' in the apt sources of this machine" >&2
  exit 1
fi

apt_dir=$deps/apt
rm -rf "$apt_dir"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
{
  echo "Types: deb-src"
  echo "URIs: $mirror"
  echo "Suites: $codename"
  echo "Components: main"
  if [ -f /usr/share/keyrings/debian-archive-keyring.gpg ]; then
    echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
  fi
} >"$apt_dir/sources.list.d/stub-libdeflate-src.sources"
apt_opts=(
  -o Dir::Etc::SourceList=/dev/null
  -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache"
)
# As root, apt would hand the download to its own unprivileged user, who
# cannot write into this tree.
[ "$(id -u)" -ne 0 ] || apt_opts+=(-o APT::Sandbox::User=root)

echo "fetch-libdeflate: fetching Debian's libdeflate $version source from $mirror $codename"
apt-get "${apt_opts[@]}" -qq update
if ! apt-cache "${apt_opts[@]}" showsrc libdeflate 2>/dev/null | grep -qx "Version: $version"; then
  echo "fetch-libdeflate: $mirror $codename does not carry libdeflate $version, the version the build is" \
    "pinned to (it has: $(apt-cache "${apt_opts[@]}" showsrc libdeflate 2>/dev/null | sed -n 's/^Version: //p' |
      tr '\n' ' '))" >&2
  exit 1
fi

work=$(mktemp -d "$deps/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get "${apt_opts[@]}" -qq source "libdeflate=$version" >/dev/null)
if [ ! -f "$work/libdeflate-$upstream/libdeflate.h" ]; then
  echo "fetch-libdeflate: apt fetched libdeflate $version but no source tree libdeflate-$upstream came out" >&2
  exit 1
fi
echo "$version" >"$work/libdeflate-$upstream/.debian-version"
rm -rf "$tree"
mv "$work/libdeflate-$upstream" "$tree"
echo "fetch-libdeflate: libdeflate $version source in ${tree#"$PWD"/}"
