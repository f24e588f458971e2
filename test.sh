#!/usr/bin/env bash
# Builds and tests the native build; see README.md.
set -euo pipefail
cd "$(dirname "$0")"
cmake --preset native >/dev/null
cmake --build build/native -j"$(nproc)"
rm -f build/native/test-results/*.xml
ctest --test-dir build/native -j"$(nproc)" --output-on-failure
