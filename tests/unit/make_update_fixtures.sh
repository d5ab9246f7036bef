#!/usr/bin/env bash
# Signed packages for the updater's tests, made with Debian's minisign and key pairs of the tests'
# own (no password): a package, its prehashed and legacy signatures by the test key, and a
# signature by another key.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
rm -f ./*.key ./*.pub ./*.sig package.bin setup.exe
minisign -G -W -p test.pub -s test.key </dev/null >/dev/null
minisign -G -W -p other.pub -s other.key </dev/null >/dev/null
head -c 70000 /dev/urandom >package.bin
minisign -S -s test.key -m package.bin -x prehashed.sig -t "orvalia test package" </dev/null >/dev/null
minisign -S -l -s test.key -m package.bin -x legacy.sig -t "orvalia test package" </dev/null >/dev/null
minisign -S -s other.key -m package.bin -x other.sig -t "orvalia test package" </dev/null >/dev/null
# A setup program as the updater stages it: "MZ" and then anything.
{ printf 'MZ'; head -c 4000 /dev/urandom; } >setup.exe
minisign -S -s test.key -m setup.exe -x setup.exe.sig -t "orvalia test setup program" </dev/null >/dev/null
