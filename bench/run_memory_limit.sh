#!/usr/bin/env bash
# Starts the program (Release build) again and again under an address-space
# limit (prlimit --as), on a generated collection of 100 trees, alone in an
# X screen of 1280×800 (Xvfb, no window manager: the window opens at its own
# 1180×760), and counts for each limit the starts that drew their window and
# still ran 5 s later, those that then also drew the tree grid (100 covers)
# and still ran 5 s later, those that ended on their own (a crash: the
# signal is given), those that showed nothing within 60 s, and those that
# did not end within 20 s of being told to (SIGTERM). Each start's
# log, its outcome, the grid's screen and the peak address space go to the
# work folder it names; the collection is removed at the end.
#
#   bench/run_memory_limit.sh [starts per limit=6] [limit in bytes...]
#
# The limits default to 200000000 250000000 300000000. Needs xvfb-run,
# prlimit, xdotool and ImageMagick (import, identify).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

runs=${1:-6}
shift || true
limits=("$@")
[ ${#limits[@]} -gt 0 ] || limits=(200000000 250000000 300000000)

if [ -z "${ORMELUNE_MEMORY_RUN_SCREEN:-}" ]; then
    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMELUNE_BENCH=ON >/dev/null
    cmake --build build/bench --target ormelune ormelune-render ormelune_assets bench_memory_collection \
        -j "${JOBS:-3}" >/dev/null
    exec env ORMELUNE_MEMORY_RUN_SCREEN=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$runs" "${limits[@]}"
fi

work=$(mktemp -d /tmp/ormelune-memory-run.XXXXXX)
home="$work/home"
mkdir -p "$home"
build/bench/bin/bench_memory_collection "$home" 100 2>"$work/collection.log" | tail -1

program=("$repo/build/bench/bin/ormelune")
environment=(env -u USERPROFILE -u BONSAI_DATA_PATH HOME="$home" XDG_CONFIG_HOME="$home/.config"
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" QT_QPA_PLATFORM=xcb)

# Colours on the whole screen: a black screen has one, a drawn window
# hundreds (text, pictures); and the screen's pixel signature.
colours() {
    import -silent -window root "$work/screen.png" 2>/dev/null && identify -format '%k' "$work/screen.png" 2>/dev/null
}
signature() {
    import -silent -window root "$work/screen.png" 2>/dev/null && identify -format '%#' "$work/screen.png" 2>/dev/null
}

# Waits (half-seconds, up to $2) until the program ends or `$1` succeeds
# and the program still runs 5 s later; sets `said` to "ended <how>",
# "done" or "timeout" (in this shell, the program's parent, which alone can
# read how it ended).
until_shown() {
    local check=$1 limit=$2 waited=0 shown=-1 rc
    while [ $waited -lt "$limit" ]; do
        sleep 0.5
        waited=$((waited + 1))
        if ! kill -0 "$pid" 2>/dev/null; then
            rc=0
            wait "$pid" || rc=$?
            if [ $rc -gt 128 ]; then said="ended $(kill -l $((rc - 128)))"; else said="ended exit $rc"; fi
            return
        fi
        if [ $shown -lt 0 ] && $check; then
            shown=$waited
        fi
        if [ $shown -ge 0 ] && [ $((waited - shown)) -ge 10 ]; then
            said=done
            return
        fi
    done
    said=timeout
}

drawn() { [ "$(colours || echo 0)" -ge 64 ]; }
changed() { [ "$(signature || echo)" != "$home_screen" ] && drawn; }

# One start: "drew, grid drew", "drew, <what happened at the grid>",
# "crashed <how>" or "nothing"; the peak address space (VmPeak, kB) of a
# start that drew goes to the file peak. Once its window is drawn (the home
# page and the welcome), the welcome is closed (Return) and the tree grid
# opened (a click on its card), as a grower's first steps.
start() {
    local limit=$1 log=$2 said
    if [ "$limit" = none ]; then
        "${environment[@]}" "${program[@]}" >"$log" 2>&1 &
    else
        "${environment[@]}" prlimit --as="$limit" "${program[@]}" >"$log" 2>&1 &
    fi
    pid=$!
    until_shown drawn 120
    case $said in
        ended*) echo "crashed ${said#ended }"; return ;;
        timeout)
            cp "$work/screen.png" "$work/nothing-$(basename "$log" .log).png"
            kill -KILL "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null || true
            echo nothing
            return
            ;;
    esac
    xdotool key Return
    sleep 1
    home_screen=$(signature || echo)
    xdotool mousemove 297 400 click 1
    until_shown changed 60
    local grid=$said closing=""
    if kill -0 "$pid" 2>/dev/null; then
        grep -m1 '^VmPeak' "/proc/$pid/status" | tr -s ' \t' ' ' | cut -d' ' -f2 >"$work/peak" || true
        cp "$work/screen.png" "$work/grid-$(basename "$log" .log).png"
        # Told to end as a session's end tells it; still there 20 s later,
        # it is killed.
        kill -TERM "$pid" 2>/dev/null
        local waited=0
        while kill -0 "$pid" 2>/dev/null && [ $waited -lt 40 ]; do
            sleep 0.5
            waited=$((waited + 1))
        done
        if kill -0 "$pid" 2>/dev/null; then
            closing=", hung on closing"
            kill -KILL "$pid" 2>/dev/null
        fi
        wait "$pid" 2>/dev/null || true
    fi
    case $grid in
        done) echo "drew, grid drew$closing" ;;
        timeout) echo "drew, grid not shown$closing" ;;
        *) echo "drew, grid crashed ${grid#ended }" ;;
    esac
}

# A first start without any limit does the first start's work (the
# profile's folders, the first backup), as a grower's first start did.
echo "first start, no limit: $(start none "$work/first.log")"
echo "work folder: $work"
for limit in "${limits[@]}"; do
    drew=0 grid=0 crashed=0 nothing=0 hung=0 peaks=""
    for i in $(seq 1 "$runs"); do
        rm -f "$work/peak"
        said=$(start "$limit" "$work/run-$limit-$i.log")
        echo "$limit #$i: $said" >>"$work/outcomes.txt"
        case $said in
            drew*) drew=$((drew + 1)) ;;&
            "drew, grid drew"*)
                grid=$((grid + 1))
                peaks="$peaks $(($(cat "$work/peak" 2>/dev/null || echo 0) / 1000))"
                ;;&
            *crashed*) crashed=$((crashed + 1)) ;;&
            *hung*) hung=$((hung + 1)) ;;&
            nothing) nothing=$((nothing + 1)) ;;
        esac
    done
    notes=$(cat "$work"/run-"$limit"-*.log | grep -o -E 'failed to mmap segment[^)]*\)|Thread creation error|Mémoire insuffisante' |
        sort | uniq -c | sed 's/^ *//' | paste -sd ';' - || true)
    echo "--as=$limit: of $runs starts, $drew drew the home page, $grid then the tree grid; $crashed crashed," \
        "$nothing showed nothing, $hung hung on closing; peak MB (VmPeak) with the grid:${peaks:- none};" \
        "${notes:-no memory message}"
done
rm -rf "$home"
