#!/usr/bin/env bash
# velmor beside alttab (a resident X11 Alt-Tab switcher with window previews; here on Ctrl+Tab, since
# the test desktop's window manager keeps Alt+Tab) on one test desktop:
# the Release benchmark BM_X11BesideAlttab lets both take turns, session by session, over 3 and 30
# ordinary 80 × 24 xterms, and this prints each figure of both and velmor's over alttab's, on a desktop
# where nothing composites and again with a compositing manager (xcompmgr).
#
#   tools/x11/beside-alttab.sh            builds build-release (as bench.sh does) and runs on a desktop of its own
#
# A figure is a median of 20 sessions (CPU per session: a mean of 20 more that do not read the screen),
# first use a median of 5 fresh starts:
#   mapped        the XTEST press until the server maps the switcher's window
#   half          the press until the panel's part of the screen first changed half as much as it does
#                 in the end: at half opacity with its pictures in place, while it fades in (read from
#                 the test desktop's framebuffer, the screen as the user sees it)
#   half_drawn    the same picture, timed when it was drawn on the screen (by the compositing manager, or
#                 by the switcher where nothing composites): a large area is read whole some ms after that
#   final         the press until the first picture of the panel's area equal to the last one before the
#                 release was drawn on the screen, by the server's own report (DAMAGE), whatever the
#                 area's size
#   cpu           the switcher's CPU time per session (user and system, every thread), from /proc
#   xserver_cpu   the X server's, the same way
#   wakeups       the switcher's main thread: how often it waited and was woken per session (median)
#   syscalls      the switcher's system calls over one session, every thread (strace -c)
#   idle_wakeups  the main thread's wake-ups while the panel sits idle for 5 s, its own work done
#   idle_syscalls the system calls over those 5 s (strace -c)
#   first_use     the press after a fresh start until the map
#   rss, uss      the switcher's resident size and its private part (no other process maps it), after
#                 its 41 sessions; rss_first, uss_first after its first
# Needs alttab and strace (for the system calls), which only this script installs (through setup.sh's
# extra packages).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

VELMOR_EXTRA_PACKAGES="alttab strace" VELMOR_PACKAGES_ONLY=1 ./setup.sh
VELMOR_BUILD_DIR=build-release VELMOR_BUILD_TYPE=Release VELMOR_BUILD_TARGET=velmor_bench \
  VELMOR_CMAKE_ARGS="-DVELMOR_BUILD_BENCH=ON -DVELMOR_SHARED=OFF -DVELMOR_UNITY=OFF" ./setup.sh

# Once on a desktop where nothing composites, once with xcompmgr running: the panel fades in there.
# A part that cannot run says why and the script ends with an error: a test desktop that did not
# start, a benchmark that ended abnormally (its last messages are shown), results without figures. A
# benchmark that reported an error (velmor_bench then ends with status 1) has it printed in place of
# its figures, the other part still runs, and the script ends with an error.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failed=0
for compositing in 0 1; do
  if ((compositing)); then part="with a compositing manager (xcompmgr)"; else part="without a compositing manager"; fi
  echo "$part"
  rm -f "$out"
  status=0
  (
    export VELMOR_X11_COMPOSITOR=$compositing
    # Taken apart from the eval: the status of a failed start would be lost in it.
    desktop=$(tools/x11/test-desktop.sh start) || exit 90
    eval "$desktop"
    trap 'tools/x11/test-desktop.sh stop' EXIT
    ./build-release/velmor_bench --benchmark_filter='BM_X11BesideAlttab' \
      --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null
  ) 2> >(tee "$err" >&2) || status=$?
  wait # until tee has written what the part said
  if ((status == 90)); then
    echo "beside-alttab: the test desktop did not start ($part)" >&2
    exit 1
  elif ((status == 1)) && [[ -s $out ]]; then
    failed=1
  elif ((status != 0)); then
    if ((status > 128)); then why="signal $((status - 128))"; else why="status $status"; fi
    echo "beside-alttab: the benchmark ended with $why ($part); its last messages:" >&2
    tail -n 20 "$err" >&2
    exit 1
  fi
  # One line per figure: velmor, alttab, the ratio.
  python3 - "$out" <<'EOF'
import json, sys
try:
    runs = json.load(open(sys.argv[1]))["benchmarks"]
except (OSError, ValueError, KeyError) as error:
    sys.exit(f"beside-alttab: the benchmark left no results ({error})")
if not runs:
    sys.exit("beside-alttab: the benchmark ran nothing")
figures = [("mapped", "mapped_ms", "ms"), ("half", "half_ms", "ms"), ("half_drawn", "half_drawn_ms", "ms"),
           ("final", "final_ms", "ms"), ("cpu", "cpu_ms", "ms"), ("xserver_cpu", "xserver_cpu_ms", "ms"),
           ("wakeups", "wakeups", ""), ("syscalls", "syscalls", ""), ("idle_wakeups", "idle_wakeups", ""),
           ("idle_syscalls", "idle_syscalls", ""), ("first_use", "first_use_ms", "ms"),
           ("rss_first", "rss_first_mb", "MB"), ("uss_first", "uss_first_mb", "MB"), ("rss", "rss_mb", "MB"),
           ("uss", "uss_mb", "MB")]
for run in runs:
    if run.get("error_occurred"):
        print(f"{run['name']}: {run.get('error_message', 'failed')}")
        continue
    print(run["name"])
    print(f"  {'figure':<14}{'velmor':>10}{'alttab':>10}{'ratio':>8}")
    for name, key, unit in figures:
        v, a = run.get("velmor_" + key), run.get("alttab_" + key)
        if v is None or a is None:
            continue
        ratio = f"{v / a:>7.2f}x" if a > 0 else f"{'-':>8}"
        print(f"  {name:<14}{v:>8.1f}{unit:<2}{a:>8.1f}{unit:<2}{ratio}")
EOF
done
if ((failed)); then
  echo "beside-alttab: a benchmark reported an error (printed above in place of its figures)" >&2
  exit 1
fi
