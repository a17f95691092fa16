#!/usr/bin/env bash
# Installs what the build needs when it is missing (Debian or Ubuntu).
set -e
need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v make >/dev/null 2>&1 || need+=(make)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
# The end-to-end cases render every PostScript file they write.
command -v gs >/dev/null 2>&1 || need+=(ghostscript)
# The fuzz targets (FUZZ=1) need clang with libFuzzer.
if [ -n "${FUZZ:-}" ]; then command -v clang++ >/dev/null 2>&1 || need+=(clang); fi
if [ ${#need[@]} -gt 0 ]; then
  SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -q && $SUDO apt-get -y -q install "${need[@]}"
fi
