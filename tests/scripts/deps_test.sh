#!/usr/bin/env bash
# scripts/deps.sh for a user without root and without sudo, on a machine that lacks packages: it
# fails and says what to run next. Runs against stand-ins of id and dpkg-query.
set -euo pipefail
src="$1"
fake="$(mktemp -d)"
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\nif [ "$1" = "-un" ]; then echo player; else echo 1000; fi\n' >"$fake/id"
printf '#!/bin/sh\nexit 1\n' >"$fake/dpkg-query"  # nothing is installed
chmod +x "$fake/id" "$fake/dpkg-query"
for tool in grep dirname; do ln -s "$(command -v "$tool")" "$fake/$tool"; done

status=0
err="$(PATH="$fake" "$BASH" "$src/scripts/deps.sh" 2>&1 >/dev/null)" || status=$?
fail() {
  echo "FAIL: $1"
  echo "--- what it said:"
  echo "$err"
  exit 1
}
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -qF "su -c '$src/scripts/deps.sh'" <<<"$err" || fail "does not say to run the install script as root"
grep -qF "usermod -aG sudo player" <<<"$err" || fail "does not say how to get sudo rights"
grep -qF "libbullet-dev" <<<"$err" || fail "does not name what is missing"
echo "ok"
