#!/usr/bin/env bash
# The X11 test desktop: Xvfb on a free display with openbox as its window manager.
#   eval "$(tools/x11/test-desktop.sh start)"   exports DISPLAY, VELMOR_XVFB_PID, VELMOR_WM_PID and
#                                               VELMOR_X11_FRAMEBUFFER
#   tools/x11/test-desktop.sh stop              ends those processes (by pid, nothing else) and
#                                               removes the framebuffer's folder
# start prints the display and the pids once the window manager has announced itself on the root.
# With VELMOR_X11_COMPOSITOR=1 it also starts xcompmgr, the compositing manager most desktops have
# one of, and exports VELMOR_COMPOSITOR_PID once it composites; by default nothing composites.
# VELMOR_X11_FRAMEBUFFER names the file (XWD format) that holds Xvfb's framebuffer, the screen as a
# user sees it: the root window's pixels read through the server are not that picture wherever
# 32-bit windows are shown (tests/support/ScreenFramebuffer.h says why).
set -euo pipefail

wm_ready() { DISPLAY="$1" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# xcompmgr names the window that holds the compositing selection after itself.
compositor_ready() { DISPLAY="$1" xwininfo -root -tree 2>/dev/null | grep -q '"xcompmgr"'; }
# Polls `check display` until it holds, at most 30 s, or until the process `pid` is gone.
wait_ready() {
  local check=$1 display=$2 pid=$3
  for _ in $(seq 1 1500); do
    "$check" "$display" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  "$check" "$display"
}

case "${1:-}" in
  start)
    compositing=0
    [[ "${VELMOR_X11_COMPOSITOR:-0}" == 1 ]] && compositing=1
    tools=(Xvfb openbox xprop)
    ((compositing)) && tools+=(xcompmgr xwininfo)
    for tool in "${tools[@]}"; do
      command -v "$tool" >/dev/null || { echo "test-desktop: $tool is not installed (run setup.sh)" >&2; exit 1; }
    done
    fifo=$(mktemp -u); mkfifo "$fifo"
    # In memory where there is a tmpfs for it: the server writes every frame there.
    shm=/dev/shm; [[ -d $shm && -w $shm ]] || shm=${TMPDIR:-/tmp}
    framebuffer=$(mktemp -d "$shm/velmor-screen.XXXXXX")
    # -displayfd: the server picks a free display number and writes it once it accepts clients.
    Xvfb -displayfd 3 -screen 0 "${VELMOR_X11_SCREEN:-1920x1080x24}" -fbdir "$framebuffer" -nolisten tcp \
      3>"$fifo" >/dev/null 2>&1 &
    xvfb=$!
    n=""
    read -r -t 30 n <"$fifo" || true
    rm -f "$fifo"
    if [[ -z "$n" ]]; then
      echo "test-desktop: Xvfb did not start" >&2; kill "$xvfb" 2>/dev/null || true; rm -rf "$framebuffer"; exit 1
    fi
    DISPLAY=":$n" openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    if ! wait_ready wm_ready ":$n" "$wm"; then   # until openbox names its check window
      echo "test-desktop: openbox did not start on :$n" >&2; kill "$wm" "$xvfb" 2>/dev/null || true
      rm -rf "$framebuffer"; exit 1
    fi
    if ((compositing)); then
      DISPLAY=":$n" xcompmgr >/dev/null 2>&1 &
      compositor=$!
      if ! wait_ready compositor_ready ":$n" "$compositor"; then   # until it holds the compositing selection
        echo "test-desktop: xcompmgr did not start on :$n" >&2; kill "$compositor" "$wm" "$xvfb" 2>/dev/null || true
        rm -rf "$framebuffer"; exit 1
      fi
      echo "export DISPLAY=:$n VELMOR_XVFB_PID=$xvfb VELMOR_WM_PID=$wm VELMOR_COMPOSITOR_PID=$compositor VELMOR_X11_FRAMEBUFFER=$framebuffer/Xvfb_screen0"
    else
      echo "export DISPLAY=:$n VELMOR_XVFB_PID=$xvfb VELMOR_WM_PID=$wm VELMOR_X11_FRAMEBUFFER=$framebuffer/Xvfb_screen0"
    fi
    ;;
  stop)
    # Only a folder this script made: the variable comes from the caller's environment.
    folder=$(dirname "${VELMOR_X11_FRAMEBUFFER:-/}")
    [[ $(basename "$folder") == velmor-screen.* ]] && trap 'rm -rf "$folder"' EXIT
    pids=()
    for pid in ${VELMOR_COMPOSITOR_PID:-} ${VELMOR_WM_PID:-} ${VELMOR_XVFB_PID:-}; do pids+=("$pid"); done
    ((${#pids[@]})) || exit 0
    kill "${pids[@]}" 2>/dev/null || true
    for _ in $(seq 1 250); do   # until all are gone, at most 5 s
      alive=0
      for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
      [[ $alive == 0 ]] && exit 0
      sleep 0.02
    done
    kill -KILL "${pids[@]}" 2>/dev/null || true
    ;;
  *)
    echo "usage: test-desktop.sh start|stop" >&2; exit 2 ;;
esac
