#!/bin/sh
# Builds everything for 32-bit x86 (the product) and runs every test through
# ctest, then builds the unit tests for the host with sanitizers and runs them
# again. Installs what it needs first. A stage that fails does not stop the
# others: the script ends with status 1 and names each failed stage.
set -eu
cd "$(dirname "$0")/.."

JOBS=${JOBS:-2}
failed=

# stage NAME FUNCTION: runs the function, noting NAME when it fails.
stage() {
    echo "== $1"
    if ! "$2"; then
        failed="$failed  $1
"
        echo "== $1: failed" >&2
    fi
}

setup() {
    scripts/setup.sh
}

build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
        cmake --build build -j"$JOBS"
}

# Where this kernel runs no 32-bit x86 programs itself, scripts/setup.sh has
# registered qemu's user mode for them: the suite then runs emulated.
suite() {
    (cd build && ctest --output-on-failure)
}

# The sanitizer runs use host builds (QEL_HOST_BUILD): ThreadSanitizer has no
# 32-bit x86 runtime.
# Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan() {
    cmake -S . -B build-asan -DQEL_HOST_BUILD=ON -DQEL_SANITIZE=address,undefined \
        -DCMAKE_BUILD_TYPE=Debug >/dev/null &&
        cmake --build build-asan -j"$JOBS" --target qelpal_tests qelaux_tests lyninst_tests &&
        (cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ctest --output-on-failure -R '_tests$')
}

# The threads, signal handling and child processes under ThreadSanitizer.
tsan() {
    cmake -S . -B build-tsan -DQEL_HOST_BUILD=ON -DQEL_SANITIZE=thread \
        -DCMAKE_BUILD_TYPE=Debug >/dev/null &&
        cmake --build build-tsan -j"$JOBS" --target qelpal_tests &&
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/qelpal/qelpal_tests \
            --gtest_filter='Thread*:CoopThread*:Condition*:Lock*:ScopeGuard*:Clock*:*Signal*:HandlerTest*:PalTest*:QelPal*:Child*:Process*:Lifeline*'
}

stage "set-up (scripts/setup.sh)" setup
stage "build (build/)" build
stage "tests (ctest in build/)" suite
stage "unit tests under AddressSanitizer and UBSan (build-asan/)" asan
stage "thread, signal and process tests under ThreadSanitizer (build-tsan/)" tsan

if [ -n "$failed" ]; then
    printf 'test.sh: these stages failed:\n%s' "$failed" >&2
    exit 1
fi
echo "test.sh: every stage passed"
