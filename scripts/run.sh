#!/usr/bin/env bash
# Installs what is missing, builds, and starts kyr on the simulated instrument.
# The working root is build/root unless KYR_ROOT names another; the shipped
# default data is copied into it once and never overwrites what is there.
#
# Without a display (no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM) the
# program draws its screen for VNC viewers through Qt's VNC platform, and
# websockify serves the same screen to a web browser as noVNC's page; the
# addresses to open are printed once the program answers.
#   bash scripts/run.sh [options] [-- program arguments]
#   --size WxH        the screen served without a display (default 2560x1440)
#   --vnc-port N      its VNC port (default 5900)
#   --web-port N      the web page's port (default 6080; 0: no web page)
#   --web-address A   the address the web page listens on (default 127.0.0.1)
#   --no-build        start what is built, without installing or building
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size=2560x1440
vnc_port=5900
web_port=6080
web_address=127.0.0.1
build_first=1
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size="$2"; shift 2 ;;
    --vnc-port) vnc_port="$2"; shift 2 ;;
    --web-port) web_port="$2"; shift 2 ;;
    --web-address) web_address="$2"; shift 2 ;;
    --no-build) build_first=0; shift ;;
    --) shift; break ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
for n in "$vnc_port" "$web_port"; do
  [[ $n =~ ^[0-9]+$ && $n -lt 65536 ]] || { echo "run: '$n' is not a port" >&2; exit 2; }
done
[[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "run: '$size' is not a size WxH" >&2; exit 2; }

if [ "$build_first" = 1 ]; then
  bash "$here/scripts/setup.sh"
  bash "$here/scripts/build.sh"
fi
build="${KYR_BUILD_DIR:-$here/build}"
program="$build/root/bin/kyr"
export KYR_ROOT="${KYR_ROOT:-$build/root}"
mkdir -p "$KYR_ROOT"
cp -rn "$here/data/." "$KYR_ROOT/" 2>/dev/null || true
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$program" "$@"
fi

# Something answering on 127.0.0.1 at the port.
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
if answers "$vnc_port"; then
  echo "run: port $vnc_port is taken; choose another with --vnc-port" >&2
  exit 1
fi
web=0
if [ "$web_port" != 0 ]; then
  if ! command -v websockify >/dev/null || [ ! -f /usr/share/novnc/vnc.html ]; then
    echo "run: no web page: websockify or noVNC is not installed (scripts/setup.sh installs them)" >&2
  elif answers "$web_port"; then
    echo "run: port $web_port is taken; choose another with --web-port, or 0 for no web page" >&2
    exit 1
  else
    web=1
  fi
fi

echo "run: no display found; serving the program's screen ($size) over VNC"
QT_QPA_PLATFORM="vnc:size=$size:port=$vnc_port" "$program" "$@" &
program_pid=$!
web_pid=
stop() {
  kill -TERM "$program_pid" 2>/dev/null || true
}
trap stop TERM INT HUP
if [ "$web" = 1 ]; then
  websockify --web /usr/share/novnc "$web_address:$web_port" "127.0.0.1:$vnc_port" \
    >"$KYR_ROOT/websockify.log" 2>&1 &
  web_pid=$!
fi

# The addresses are printed once the program's VNC server answers (it opens
# while the windows are being made) and the web page's server listens.
waited=0
while ! answers "$vnc_port"; do
  kill -0 "$program_pid" 2>/dev/null || break
  if [ "$waited" = 300 ]; then
    echo "run: the program's VNC server does not answer on port $vnc_port" >&2
    break
  fi
  sleep 0.2
  waited=$((waited + 1))
done
while [ -n "$web_pid" ] && ! answers "$web_port"; do
  kill -0 "$web_pid" 2>/dev/null || { echo "run: the web page did not start: see $KYR_ROOT/websockify.log" >&2; web_pid=; break; }
  sleep 0.2
done
if kill -0 "$program_pid" 2>/dev/null; then
  host="$(hostname)"
  echo "run: VNC viewer: $host::$vnc_port (every network interface, no password)"
  if [ -n "$web_pid" ]; then
    echo "run: web browser: http://$web_address:$web_port/vnc.html?autoconnect=1&resize=scale"
  fi
fi

status=0
while :; do
  wait "$program_pid" && status=0 || status=$?
  kill -0 "$program_pid" 2>/dev/null || break
done
if [ -n "$web_pid" ]; then
  kill -TERM "$web_pid" 2>/dev/null || true
  wait "$web_pid" 2>/dev/null || true
fi
exit "$status"
