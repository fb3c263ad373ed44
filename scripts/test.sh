#!/usr/bin/env bash
# Installs, builds and runs every test: the style of the C++ sources (.clang-format), the unit
# and integration tests under ctest, and a bounded fuzz run of the library reader (clang build
# in build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

cmake -S . -B build-fuzz -G Ninja -DTM_FUZZ_ONLY=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz

cmake -S . -B build -G Ninja -DTM_FUZZER="$PWD/build-fuzz/fuzz/library_fuzzer" ${TM_CMAKE_ARGS:-} >/dev/null
cmake --build build

jobs=$(nproc)
bash scripts/with-keyring.sh ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
