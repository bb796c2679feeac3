#!/usr/bin/env bash
# The workbench in a real browser: Debian's chromium, headless, driven by
# puppeteer-core (pinned by package-lock.json), each page checked by
# axe-core, one *.test.mjs file after the other. Usage: tests/ui/run.sh TOLVIS SCREENSHOT_DIR
# Exits 77 (ctest: skipped) when chromium or Node is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tolvis="$1"
screenshots="$2"
chromium="${CHROMIUM:-/usr/bin/chromium}"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "skipped: Node.js (node and npm) is not installed (scripts/install-deps test)"
  exit 77
fi
if [ ! -x "$chromium" ]; then
  echo "skipped: no chromium at $chromium (scripts/install-deps test)"
  exit 77
fi
# The npm registry serves the browser-test tooling only.
if [ ! -d "$here/node_modules/puppeteer-core" ] || [ ! -d "$here/node_modules/axe-core" ]; then
  # A registry that stumbles once is asked again, up to three times.
  for attempt in 1 2 3; do
    (cd "$here" && npm ci --no-audit --no-fund --ignore-scripts) && break
    [ "$attempt" -lt 3 ] || exit 1
    echo "npm ci failed (attempt $attempt); again"
  done
fi
mkdir -p "$screenshots"
# Each *.test.mjs file is one browser test; the first that fails ends the run.
for test in "$here"/*.test.mjs; do
  echo "# $(basename "$test")"
  node "$test" "$tolvis" "$screenshots" "$chromium"
done
