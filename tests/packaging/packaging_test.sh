#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and builds the Debian
# package from it, and checks that both hold the installer, its manual page
# and its documentation as Debian lays it out, that the manual page names
# every option of the help, and that the package depends on what the binary
# needs.
#
#   packaging_test.sh BUILD_DIR MAN_PAGE
set -u

build=$1
man_page=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-packaging.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# The install.
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
installed=$work/prefix/bin/zuz-install
[ -x "$installed" ] || fail "cmake --install put no bin/zuz-install in place"
man_file=$(ls "$work/prefix/share/man/man1/zuz-install.1"* 2>/dev/null)
[ -n "$man_file" ] || fail "cmake --install put no share/man/man1/zuz-install.1 in place"

# The documentation, as Debian packages keep it: the copyright file plain,
# in the machine-readable format; the changelog gzipped, of this version.
doc=$work/prefix/share/doc/zuz-install
[ -f "$doc/README.md.gz" ] || fail "cmake --install put no share/doc/zuz-install/README.md.gz in place"
head -n 1 "$doc/copyright" 2>/dev/null | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "share/doc/zuz-install/copyright is missing or not in the machine-readable format"
if [ -f "$doc/changelog.gz" ] && command -v dpkg-parsechangelog >/dev/null 2>&1; then
    gzip -dc "$doc/changelog.gz" >"$work/changelog"
    [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)" = "$("$installed" --version | sed 's/^zuz-install //')" ] ||
        fail "the changelog's version is not the program's: $(dpkg-parsechangelog -l "$work/changelog" 2>&1 | head -n 3)"
elif [ ! -f "$doc/changelog.gz" ]; then
    fail "cmake --install put no share/doc/zuz-install/changelog.gz in place"
fi

# The manual page: the program's version, and every option of the help.
version=$("$installed" --version | sed 's/^zuz-install //')
grep -q "^\.TH ZUZ-INSTALL 1 .*\"zuz-install $version\"" "$man_page" ||
    fail "the manual page is not of version $version"
if command -v groff >/dev/null 2>&1; then
    warnings=$(groff -man -Tutf8 -ww -z "$man_page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
    text=$(groff -man -Tascii -P-cbou "$man_page" 2>/dev/null)
else
    text=$(sed 's/\\-/-/g' "$man_page")
fi
for option in $("$installed" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "$option" <<<"$text" || fail "the manual page does not mention $option"
done
for name in '<Backspace>' '<C-End>' '<Eject:X>' 'RADOVIVI.SET' 'end: key script ran out'; do
    grep -qF -- "$name" <<<"$text" || fail "the manual page does not mention $name"
done

# The Debian package.
if ! command -v cpack >/dev/null 2>&1 || ! command -v dpkg-deb >/dev/null 2>&1; then
    echo "SKIPPED: cpack or dpkg-deb is missing, so the Debian package cannot be built here"
    [ $failed = 0 ] && exit 77
    exit 1
fi
(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
package=$(ls "$work/package"/zuz-install_*.deb 2>/dev/null | head -n 1)
if [ -z "$package" ]; then
    fail "cpack -G DEB made no zuz-install package"
else
    contents=$(dpkg-deb -c "$package")
    grep -q ' \./usr/bin/zuz-install$' <<<"$contents" || fail "the package does not install /usr/bin/zuz-install"
    grep -q ' \./usr/share/man/man1/zuz-install\.1\(\.gz\)\?$' <<<"$contents" ||
        fail "the package does not install the manual page"
    dpkg-deb -f "$package" Description | grep -q 'disk images' ||
        fail "the package description does not name disk images"
    for file in README.md.gz copyright changelog.gz; do
        grep -q "^-rw-r--r-- .* \./usr/share/doc/zuz-install/$file\$" <<<"$contents" ||
            fail "the package does not install /usr/share/doc/zuz-install/$file, mode 0644"
    done
    dpkg-deb -x "$package" "$work/unpacked"
    [ "$("$work/unpacked/usr/bin/zuz-install" --version)" = "zuz-install $version" ] ||
        fail "the packaged program does not run"
    # The dependencies follow from the binary: none for a static one, the
    # package of every shared library that it loads otherwise.
    depends=$(dpkg-deb -f "$package" Depends)
    depends_names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
    unpacked=$work/unpacked/usr/bin/zuz-install
    if command -v readelf >/dev/null 2>&1 && ! readelf -d "$unpacked" | grep -q '(NEEDED)'; then
        [ -z "$depends" ] || fail "the package of a static binary depends on: $depends"
    elif command -v ldd >/dev/null 2>&1; then
        for library in $(ldd "$unpacked" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'); do
            # With /lib merged into /usr/lib, dpkg knows a library under one
            # of the two names.
            owner=$( { dpkg-query -S "$library" || dpkg-query -S "/usr$library" || dpkg-query -S "${library#/usr}"; } \
                2>/dev/null | head -n 1 | sed 's/[:,].*//')
            [ -n "$owner" ] || continue
            grep -qxF -- "$owner" <<<"$depends_names" ||
                fail "the package does not depend on $owner, which holds $library: $depends"
        done
    fi
    # qemu-nbd serves container images only: recommended, never required.
    [ "$(dpkg-deb -f "$package" Recommends)" = "qemu-utils" ] ||
        fail "the package does not recommend qemu-utils: $(dpkg-deb -f "$package" Recommends)"
    grep -q qemu <<<"$depends" && fail "the package requires QEMU: $depends"
fi

[ $failed = 0 ] && echo "PASS: install and Debian package"
exit $failed
