#!/usr/bin/env bash
# The threaded tests under ThreadSanitizer (preset "tsan"): the platform's locks, events and the INI
# writer lock, Groundkit's logging, Postwell's sending device, mail queue and mailbox device against
# scripted servers, the mail-server stand-in's connections, and Signer's rows that the send driver
# reads from its own thread. Only their programs are built. A data race, a lock-order inversion or a
# failed test fails the run.
# Signer's windowed tests are not run here: Debian's Qt is not built with the sanitizer and its locks
# (QMutex is a futex) are invisible to it, so every queued call between threads would be reported.
# The folder icon test is not threaded; GIO's and GVfs's own threads and locks are not instrumented.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(platform_tests groundkit_tests postwell_tests mailsandbox_tests signer_unit_tests)
tests='^(platform|groundkit|postwell|mailsandbox|signer)\.[A-Z]'

timeout 300 cmake --preset tsan >/dev/null
timeout 2400 cmake --build --preset tsan --target "${targets[@]}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
cd build/tsan
timeout 2400 ctest --timeout 600 -j2 --output-on-failure -R "$tests" -E "FolderIcon"
