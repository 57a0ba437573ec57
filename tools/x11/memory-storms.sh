#!/usr/bin/env bash
# Velmor's resident size over storms of keys on an X11 test desktop, as a user's long session
# grows it: velmor --desktop=x11 in a home of its own over ordinary xterms (every sixth one large),
# STORMS storms of about KEYS key presses each through XTEST (Super held, Tabs, now and then an
# action key: minimize, close, full screen, split, hide, or Esc), the closed xterms started again
# after each storm, and VmRSS printed after each.
#   eval "$(tools/x11/test-desktop.sh start)"
#   tools/x11/memory-storms.sh build/velmor 20 500 [VAR=value ...]   (variables for velmor's environment)
#   tools/x11/test-desktop.sh stop
set -u
velmor=$1; storms=${2:-20}; keys=${3:-500}
command -v xdotool >/dev/null || { echo "memory-storms: xdotool is not installed" >&2; exit 1; }
home=$(mktemp -d)
mkdir -p "$home/home" "$home/config/velmor" "$home/cache" "$home/data/applications" "$home/dirs"
mkdir -m 700 "$home/runtime" # the one-instance lock and socket, apart from any other velmor
cat > "$home/config/velmor/defaults.json" <<J
{"app.logEnabled": {"type": "bool", "value": true},
 "app.firstLaunchHintShown": {"type": "bool", "value": true},
 "app.dockAutoListen": {"type": "bool", "value": false}}
J
xterms=()
respawn() {
  local alive=()
  for pid in "${xterms[@]}"; do kill -0 "$pid" 2>/dev/null && alive+=("$pid"); done
  xterms=("${alive[@]}")
  while (( ${#xterms[@]} < ${WINDOWS:-12} )); do
    local i=${#xterms[@]} geometry=80x24
    (( i % 6 == 0 )) && geometry=200x60
    xterm -geometry "$geometry+$((i * 37 % 900))+$((i * 53 % 500))" -e sleep 100000 >/dev/null 2>&1 &
    xterms+=($!)
  done
}
respawn
sleep 2
env HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" \
  XDG_DATA_DIRS="$home/dirs" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb "${@:4}" "$velmor" --desktop=x11 --login-item >"$home/velmor.out" 2>&1 &
velmor_pid=$!
for _ in $(seq 1 100); do grep -q "全 App 组合键注册" "$home/cache/Velmor/Velmor.log" 2>/dev/null && break; sleep 0.1; done
rss() { awk '/VmRSS/{print $2}' "/proc/$velmor_pid/status"; }
echo "velmor $velmor_pid (home $home): start rss_kb=$(rss)"
RANDOM=42
for storm in $(seq 1 "$storms"); do
  pressed=0
  while (( pressed < keys )); do
    chord=(keydown super key Tab)
    pressed=$((pressed + 2))
    for _ in $(seq 1 $((RANDOM % 6))); do chord+=(key Tab); pressed=$((pressed + 1)); done
    case $((RANDOM % 10)) in
      0) chord+=(key grave) ;; 1) chord+=(key w) ;; 2) chord+=(key f) ;;
      3) chord+=(key q) ;; 4) chord+=(key Escape) ;; 5) chord+=(key h) ;;
      *) pressed=$((pressed - 1)) ;;
    esac
    pressed=$((pressed + 1))
    xdotool "${chord[@]}" keyup super 2>/dev/null
    sleep 0.05
    kill -0 "$velmor_pid" 2>/dev/null || { echo "velmor ended; its output: $home/velmor.out"; exit 1; }
  done
  respawn
  sleep 1
  echo "storm $storm rss_kb=$(rss)"
done
kill "$velmor_pid"
for pid in "${xterms[@]}"; do kill "$pid" 2>/dev/null; done
