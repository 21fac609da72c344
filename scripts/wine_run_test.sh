#!/bin/bash
# How scripts/wine-run.sh judges a test program, with a stand-in for Wine that prints what
# a test program prints and ends as told: a SIGKILL after the summary stands for that
# summary under the processor emulation only, and the script's output survives its exit
# watcher however soon the program ends.
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/shelltest.sh"
mkdir -p "$WORK/bin"
cat >"$WORK/bin/wine" <<'EOF'
#!/bin/bash
echo "[==========] Running 2 tests from 1 test suite."
[ "$FAKE_SUMMARY" = none ] || echo "summary: $FAKE_SUMMARY"
[ "$FAKE_END" = kill ] && kill -KILL $$
exit 0
EOF
chmod +x "$WORK/bin/wine"
mkdir -p "$WORK/tmp"
export PATH="$WORK/bin:$PATH" WINEPREFIX="$WORK/prefix" NORVA_WINE_SESSION="$WORK/prefix" TMPDIR="$WORK/tmp"

# run EMULATED SUMMARY END: wine-run.sh's exit code; its output in $WORK/out.
run() {
    NORVA_CPU_EMULATED="$1" FAKE_SUMMARY="$2" FAKE_END="$3" bash "$HERE/wine-run.sh" test.exe >"$WORK/out" 2>&1
}

shown_on_failure() { sed 's/^/  /' "$WORK/out"; }

ok="2 passed, 0 failed, 0 skipped"
# emulated, summary, end, exit code, a line the output must hold
cases=(
    "0|$ok|kill|137|summary: $ok"
    "1|$ok|kill|0|killed in its exit, after its summary"
    "1|1 passed, 1 failed, 0 skipped|kill|1|killed in its exit"
    "1|1 passed, 0 failed, 1 skipped|kill|77|killed in its exit"
    "0|none|exit|1|ended (exit code 0) without its summary"
    "1|$ok|exit|0|summary: $ok"
)
for c in "${cases[@]}"; do
    IFS='|' read -r emulated summary end want line <<<"$c"
    run "$emulated" "$summary" "$end"
    rc=$?
    check "emulated=$emulated, '$summary', $end: exit code $want" '[ "$rc" = "$want" ]'
    check "emulated=$emulated, '$summary', $end: says '$line'" 'grep -qF "$line" "$WORK/out"'
done

# The exit watcher stops the moment the program ends: that never costs the output, with
# eight runs side by side as ctest has them (a watcher ended while still being made took
# the output with it in a few runs of a hundred).
lane() {
    local i
    mkdir -p "$WORK/tmp/lane$1"
    for i in $(seq 10); do
        TMPDIR="$WORK/tmp/lane$1" NORVA_CPU_EMULATED=1 FAKE_SUMMARY="$ok" FAKE_END="$2" \
            bash "$HERE/wine-run.sh" test.exe >"$WORK/lane$1.out" 2>&1
        local rc=$?
        grep -qF "summary: $ok" "$WORK/lane$1.out" && [ "$rc" = 0 ] || echo "run $i of lane $1 ($2): exit code $rc"
        ! grep -qF "No such file" "$WORK/lane$1.out" || echo "run $i of lane $1 ($2): its output was gone"
    done
    rmdir "$WORK/tmp/lane$1"
}
for n in 1 2 3 4 5 6 7 8; do
    lane "$n" "$([ $((n % 2)) = 0 ] && echo exit || echo kill)" &
done >"$WORK/out"
wait
check "80 quick programs under the emulation, side by side, keep their output and pass" '[ ! -s "$WORK/out" ]'
check "the runs leave nothing in the temporary folder" '[ -z "$(ls -A "$WORK/tmp")" ]'

shelltest_end
