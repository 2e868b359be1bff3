#!/usr/bin/env bash
# The house style, checked on the whole tree: every C++ file formatted as .clang-format says, and
# clang-tidy's checks of .clang-tidy clean on every source of the Linux build (compile_commands.json
# of build/dev; the build must have run, for the headers that Qt's moc generates). A file that is
# not formatted or a finding fails the run.
#   scripts/style.sh            both checks
#   scripts/style.sh --format   formats the tree in place instead, and checks nothing
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--format" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi

status=0
echo "== clang-format on ${#files[@]} files"
clang-format --dry-run -Werror "${files[@]}" || status=1

echo "== clang-tidy"
[ -f build/dev/compile_commands.json ] || { echo "no build/dev/compile_commands.json: build first"; exit 1; }
# Findings in the project's own headers count; those in build/ (generated) and the system's do not.
# The sources are the project's, not the moc files the build generates.
run-clang-tidy -quiet -p build/dev -j "$(nproc)" \
  -header-filter="^$top/(platform|groundkit|postwell|signer|vetrule|tools|tests|uilanguage)/" \
  "^$top/(?!build/)" > build/dev/clang-tidy.log 2>&1 || status=1
grep -E "(warning|error): " build/dev/clang-tidy.log | sort -u || true
[ $status -eq 0 ] && echo "style: clean"
exit $status
