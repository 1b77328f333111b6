# shellcheck shell=bash
# Every suite again, built by clang with AddressSanitizer and UndefinedBehaviorSanitizer (preset
# asan): the first memory error, leak or undefined operation fails its test. The same tree builds
# the libFuzzer targets, which the fuzz stage runs; one sanitized tree costs less than a GCC one
# for the suites and a clang one for the fuzzers.
# VELORIM_JOBS caps the parallel jobs (default: all cores).
set -euo pipefail
# shellcheck source=../lib/common.sh
source "$(dirname "$0")/../lib/common.sh"
cd "$VELORIM_ROOT"
velorim_require_packages "${VELORIM_LINUX_PACKAGES[@]}" "${VELORIM_LIVE_TEST_PACKAGES[@]}" clang \
  libclang-rt-14-dev
# Leaks are reported at exit; a child process that ends with _Exit skips that, by design.
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
velorim_configure_asan
# fontconfig (under cairo's text) keeps its caches for the life of the process and never frees
# them; that is the system library's design, not a leak of ours.
# libdbus, which SDL's video subsystem opens for the live window, keeps one buffer past SDL_Quit
# in the same way (SDL 2.26 leaves dbus_shutdown to the application, which uses D-Bus only
# through SDL).
printf 'leak:libfontconfig.so\nleak:libdbus-1.so\n' >build/asan/lsan.supp
export LSAN_OPTIONS=suppressions=$VELORIM_ROOT/build/asan/lsan.supp
cmake --build --preset asan -j "${VELORIM_JOBS:-$(velorim_jobs)}"
ctest --preset asan -j "${VELORIM_JOBS:-$(velorim_jobs)}"
