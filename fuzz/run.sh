#!/usr/bin/env bash
# Replays each fuzz target's corpus and every input that once failed, then fuzzes each target briefly.
# Usage: fuzz/run.sh <folder of the built targets> [seconds per target] [libFuzzer seed, 0 = random]
# JOBS in the environment caps how many targets run at once.
# The default seed is fixed so that a run in CI is repeatable: a failure found there is found again with the same
# command. New inputs the fuzzing finds stay in the build folder; add one to fuzz/corpus/ only when it adds coverage
# worth keeping, and every input that once failed to fuzz/regressions/<target>/.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
bin="$(cd "$1" && pwd)"
seconds="${2:-30}"
seed="${3:-1}"
fixtures="$root/tests/fixtures"
work="$bin/fuzz-work"
rm -rf "$work"
mkdir -p "$work"

# Seeds taken from the test fixtures, so that they follow the replies the tests use.
extract() { # <target> <extended regex> <sed expression>
    local dir="$work/seeds/$1" n=0
    mkdir -p "$dir"
    while IFS= read -r item; do
        n=$((n + 1))
        printf '%s' "$item" >"$dir/fixture-$n"
    done < <(grep -ohE "$2" "$fixtures"/vikunja/*.json | sed -E "$3" | sort -u)
}
extract fuzz_instant '"[0-9]{4}-[0-9]{2}-[0-9]{2}T[^"]*"' 's/^"(.*)"$/\1/'
extract fuzz_htmltext '"(description|comment|hex_color)":"([^"\\]|\\.)*"' 's/^"[a-z_]+":"(.*)"$/\1/'

seeds_of() { # the read-only seed folders of a target
    case "$1" in
        fuzz_records) echo "$fixtures/vikunja" ;;
        fuzz_workspace) echo "$fixtures/local" ;;
        fuzz_instant | fuzz_htmltext) echo "$work/seeds/$1" ;;
        fuzz_markdown) echo "$work/seeds/fuzz_htmltext" ;;
    esac
    [ -d "$here/corpus/${1#fuzz_}" ] && echo "$here/corpus/${1#fuzz_}"
}

targets=(fuzz_records fuzz_instant fuzz_htmltext fuzz_workspace fuzz_journal fuzz_paging fuzz_quickadd fuzz_serveraddress fuzz_markdown)
options=(-timeout=60 -rss_limit_mb=2048 -print_final_stats=0)
export ASAN_OPTIONS="detect_leaks=1"
sanitizers="$root/scripts/sanitizers"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$sanitizers/ubsan.supp"

run_target() { # <target>; output goes to its log
    local target="$1" exe="$bin/$1" log="$work/$1.log"
    mapfile -t seeds < <(seeds_of "$target")
    local regressions="$here/regressions/${target#fuzz_}"
    local corpus="$work/corpus/$target" artifacts="$work/artifacts/$target/"
    local dict=()
    [ -f "$here/${target#fuzz_}.dict" ] && dict=(-dict="$here/${target#fuzz_}.dict")
    mkdir -p "$corpus" "$artifacts"
    {
        echo "== $target: replaying ${seeds[*]}"
        "$exe" "${options[@]}" -runs=0 "${seeds[@]}" || return 1
        if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
            echo "== $target: replaying $regressions"
            # Some are large on purpose (deep or long project trees): give each more time.
            "$exe" "${options[@]}" -timeout=600 "$regressions"/* || return 1
        fi
        echo "== $target: fuzzing ${seconds}s (seed $seed)"
        "$exe" "${options[@]}" "${dict[@]}" -max_total_time="$seconds" -seed="$seed" -artifact_prefix="$artifacts" \
            "$corpus" "${seeds[@]}" || {
            echo "Failing input kept in $artifacts"
            return 1
        }
    } >"$log" 2>&1
}

# Inputs of faults not yet mended: run, but only reported. Once one passes, move it to fuzz/regressions/.
for dir in "$here"/pending/*/; do
    [ -d "$dir" ] || continue
    target="fuzz_$(basename "$dir")"
    for input in "$dir"*; do
        [ -f "$input" ] || continue
        if "$bin/$target" "${options[@]}" -timeout=600 "$input" >"$work/pending.log" 2>&1; then
            echo "fuzz $target: pending input ${input#"$root"/} passes now: move it to fuzz/regressions/"
        else
            echo "fuzz $target: pending input ${input#"$root"/} still fails (known fault, not counted)"
        fi
    done
done

# At most JOBS targets at once (default: the machine's cores), so a loaded CI machine keeps its time.
jobs="${JOBS:-$(nproc)}"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || jobs=1
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
    { run_target "$target"; echo $? >"$work/$target.rc"; } &
    running=$((running + 1))
done
wait
passed=0
failed=0
for target in "${targets[@]}"; do
    if [ "$(cat "$work/$target.rc" 2>/dev/null)" = 0 ]; then
        passed=$((passed + 1))
        echo "fuzz $target: passed ($(grep -c . "$work/$target.log") log lines)"
    else
        failed=$((failed + 1))
        echo "fuzz $target: FAILED; its log:"
        tail -n 80 "$work/$target.log"
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
