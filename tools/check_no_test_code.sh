#!/bin/sh
# Fails when a shipped binary holds a symbol of the tests: a test double, the test
# support, the test framework.
# Usage: check_no_test_code.sh BINARY...
set -eu
pattern='FaultyFileSystem|FatRulesFileSystem|mivex::testing::|testing::Test\b|gtest'
# The pattern must find what it is for.
if ! echo 'mivex::FaultyFileSystem::CopyFile(std::string_view)' | grep -qE "$pattern"; then
  echo "check_no_test_code.sh: the pattern misses a test double" >&2
  exit 2
fi
status=0
for binary in "$@"; do
  if found=$(nm -C "$binary" 2>/dev/null | grep -E "$pattern"); then :; else found=; fi
  if [ -z "$(nm "$binary" 2>/dev/null | head -1)" ]; then
    found=$(nm -C -D "$binary" | grep -E "$pattern" || true)
  fi
  if [ -n "$found" ]; then
    echo "$binary holds test code:" >&2
    echo "$found" | head -20 >&2
    status=1
  fi
done
exit "$status"
