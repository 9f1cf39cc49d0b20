#!/usr/bin/env bash
# Regenerates src/platform/Cp932Table.inc from this machine's C library
# (glibc's iconv "CP932"). The table is committed: run this only to check it
# or after a deliberate change of the codec it follows.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
c++ -O2 -o "$tmp/make_table" "$root/tools/cp932-table/make_table.cpp"
"$tmp/make_table" "$root/src/platform/Cp932Table.inc"
