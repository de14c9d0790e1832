#!/usr/bin/env bash
# Installs what is missing, builds, and starts kyr on the simulated instrument.
# The working root is build/root unless KYR_ROOT names another; the shipped
# default data is copied into it once and never overwrites what is there.
#
# Without a display (no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM) the
# program runs on a VNC server of its own (TigerVNC's Xvnc) as on a desktop,
# and websockify serves the same screen to a web browser as noVNC's page. Both
# listen on loopback only and ask for the VNC password kept in
# ~/.config/kyr/vncpasswd (XDG_CONFIG_HOME if set; made at the first run in a
# terminal, or with: vncpasswd ~/.config/kyr/vncpasswd). From another machine:
# ssh -L 5900:127.0.0.1:5900 -L 6080:127.0.0.1:6080 <this machine>.
#   bash scripts/run.sh [options] [-- program arguments]
#   --size WxH            the screen served without a display (default
#                         2560x1440; 1024x768 to 7680x4320)
#   --vnc-port N          its VNC port (default 5900)
#   --web-port N          the web page's port (default 6080; 0: no web page)
#   --listen ADDRESS      the address both listen on instead of loopback
#                         (0.0.0.0: every interface), behind the password
#   --web-address ADDRESS the address of the web page alone
#   --password-file FILE  the VNC password file to use (vncpasswd's format,
#                         mode 600) instead of the one in ~/.config/kyr
#   --no-build            start what is built, without installing or building
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size=2560x1440
vnc_port=5900
web_port=6080
listen=
web_address=
password_file=
build_first=1
refuse() { echo "run: $*" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --size|--vnc-port|--web-port|--listen|--web-address|--password-file)
      [ $# -ge 2 ] || refuse "$1 needs a value (see --help)"
      case "$1" in
        --size) size="$2" ;;
        --vnc-port) vnc_port="$2" ;;
        --web-port) web_port="$2" ;;
        --listen) listen="$2" ;;
        --web-address) web_address="$2" ;;
        --password-file) password_file="$2" ;;
      esac
      shift 2 ;;
    --no-build) build_first=0; shift ;;
    --) shift; break ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done

# Everything is checked before anything is installed, built or started.
[[ $vnc_port =~ ^[0-9]{1,5}$ ]] && [ "$((10#$vnc_port))" -ge 1 ] && [ "$((10#$vnc_port))" -le 65535 ] ||
  refuse "--vnc-port '$vnc_port' is not allowed: a port from 1 to 65535"
[[ $web_port =~ ^[0-9]{1,5}$ ]] && [ "$((10#$web_port))" -le 65535 ] ||
  refuse "--web-port '$web_port' is not allowed: a port from 1 to 65535, or 0 for no web page"
vnc_port=$((10#$vnc_port))
web_port=$((10#$web_port))
[ "$vnc_port" != "$web_port" ] || refuse "--web-port '$web_port' is the VNC port; the two need different ports"
size_ok=0
if [[ $size =~ ^([0-9]{1,5})x([0-9]{1,5})$ ]]; then
  width=$((10#${BASH_REMATCH[1]}))
  height=$((10#${BASH_REMATCH[2]}))
  if [ "$width" -ge 1024 ] && [ "$width" -le 7680 ] && [ "$height" -ge 768 ] && [ "$height" -le 4320 ]; then
    size_ok=1
    size="${width}x${height}"
  fi
fi
[ "$size_ok" = 1 ] || refuse "--size '$size' is not allowed: WxH, width 1024 to 7680, height 768 to 4320"
address_ok() { [[ $1 =~ ^[0-9]{1,3}(\.[0-9]{1,3}){3}$ || $1 =~ ^[0-9A-Fa-f:]*:[0-9A-Fa-f:.]*$ ]]; }
if [ -n "$listen" ]; then
  address_ok "$listen" || refuse "--listen '$listen' is not allowed: an IPv4 or IPv6 address of this machine (0.0.0.0: every interface)"
fi
web_address="${web_address:-${listen:-127.0.0.1}}"
address_ok "$web_address" || refuse "--web-address '$web_address' is not allowed: an IPv4 or IPv6 address of this machine"

build="${KYR_BUILD_DIR:-$here/build}"
program="$build/root/bin/kyr"
export KYR_ROOT="${KYR_ROOT:-$build/root}"
if [ -e "$KYR_ROOT" ] && [ ! -d "$KYR_ROOT" ]; then
  refuse "KYR_ROOT '$KYR_ROOT' is not a folder: it must name a writable folder, or a path where one can be made"
fi
root_ok=0
if mkdir -p -- "$KYR_ROOT" 2>/dev/null; then
  # The program writes its settings, logs and images there: a root it cannot
  # write is refused, not run on (root passes a mode test; a write does not lie).
  if probe="$(mktemp "$KYR_ROOT/.kyr-write-check.XXXXXX" 2>/dev/null)"; then
    rm -f -- "$probe"
    root_ok=1
  fi
fi
[ "$root_ok" = 1 ] ||
  refuse "KYR_ROOT '$KYR_ROOT' is not allowed: it must name a writable folder, or a path where one can be made"

display=1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  display=0
fi

# The VNC password: the screen is never served without one. A missing one is
# asked for at the terminal once vncpasswd is installed, before the build.
check_password() {
  [ -f "$vnc_password" ] && [ -r "$vnc_password" ] && [ "$(stat -c %s -- "$vnc_password")" -ge 8 ] ||
    refuse "the VNC password file '$vnc_password' is not one: make it again with: vncpasswd '$vnc_password'"
  local mode
  mode="$(stat -c %a -- "$vnc_password")"
  [ $((8#$mode & 8#077)) = 0 ] ||
    refuse "the VNC password file '$vnc_password' has mode $mode, open to others: allowed is 600 (chmod 600 '$vnc_password')"
}
make_password() {
  local tries=0 first second folder written
  command -v vncpasswd >/dev/null ||
    refuse "no vncpasswd to make the VNC password with: install tigervnc-tools (scripts/setup.sh does)"
  echo "run: no VNC password yet: the program's screen is served only behind one, kept in $vnc_password" >&2
  while :; do
    tries=$((tries + 1))
    [ "$tries" -le 3 ] || refuse "no VNC password was set"
    first= second=
    IFS= read -r -s -p "VNC password (6 to 8 characters): " first || refuse "no VNC password was set"
    echo >&2
    if [ "${#first}" -lt 6 ] || [ "${#first}" -gt 8 ]; then
      echo "run: a VNC password has 6 to 8 characters (VNC reads no more than 8); this one has ${#first}" >&2
      continue
    fi
    IFS= read -r -s -p "The same again: " second || refuse "no VNC password was set"
    echo >&2
    [ "$first" = "$second" ] && break
    echo "run: the two passwords differ" >&2
  done
  folder="$(dirname -- "$vnc_password")"
  (umask 077 && mkdir -p -- "$folder") || refuse "the folder '$folder' for the VNC password cannot be made"
  written="$(mktemp "$folder/.vncpasswd.XXXXXX")" ||
    refuse "the VNC password cannot be written in '$folder'"
  # vncpasswd reads the password from its input: it is never an argument
  # another user could see, and never printed. The file is written whole
  # beside its place, synced, checked and renamed.
  if printf '%s\n' "$first" | vncpasswd -f >"$written" && sync -- "$written" &&
    [ "$(stat -c %s -- "$written")" -ge 8 ] && mv -f -- "$written" "$vnc_password"; then
    echo "run: the VNC password is set (kept in $vnc_password)" >&2
  else
    rm -f -- "$written"
    refuse "the VNC password could not be written to '$vnc_password'"
  fi
}
if [ "$display" = 0 ]; then
  if [ -n "$password_file" ]; then
    vnc_password="$password_file"
    [ -f "$vnc_password" ] && [ -r "$vnc_password" ] ||
      refuse "--password-file '$vnc_password' is not allowed: a readable VNC password file (make one with: vncpasswd FILE)"
  else
    vnc_password="${XDG_CONFIG_HOME:-${HOME:-}/.config}/kyr/vncpasswd"
  fi
  if [ -e "$vnc_password" ]; then
    check_password
  elif [ ! -t 0 ]; then
    refuse "no VNC password: the screen is served only behind one. Run this command in a terminal once to set it," \
      "or make it with: vncpasswd '$vnc_password' (or give --password-file FILE)"
  fi
fi

[ "$build_first" = 0 ] || bash "$here/scripts/setup.sh"
if [ "$display" = 0 ] && [ ! -e "$vnc_password" ]; then
  make_password
  check_password
fi
[ "$build_first" = 0 ] || bash "$here/scripts/build.sh"
[ -x "$program" ] || refuse "no program at $program: build it (bash scripts/build.sh), or run without --no-build"
cp -rn "$here/data/." "$KYR_ROOT/" 2>/dev/null || true
if [ "$display" = 1 ]; then
  exec "$program" "$@"
fi

command -v Xvnc >/dev/null ||
  refuse "no display, and no VNC server to serve the screen on: install tigervnc-standalone-server (scripts/setup.sh does)"
# Whoever listens on the port, on any address, keeps Xvnc from it.
listening() { ss -Hltn "sport = :$1" 2>/dev/null | grep -q .; }
if listening "$vnc_port"; then
  refuse "--vnc-port $vnc_port is taken (something listens on it); choose another port"
fi
web=0
if [ "$web_port" != 0 ]; then
  if ! command -v websockify >/dev/null || [ ! -f /usr/share/novnc/vnc.html ]; then
    echo "run: no web page: websockify or noVNC is not installed (scripts/setup.sh installs them)" >&2
  elif listening "$web_port"; then
    refuse "--web-port $web_port is taken (something listens on it); choose another port, or 0 for no web page"
  else
    web=1
  fi
fi

# Signals. The program runs in a session of its own, and so do Xvnc and
# websockify: a terminal's Ctrl-C (or a signal to the whole process group, as
# timeout and job control send) reaches only this script, which passes each
# request on to the program once. One Ctrl-C is one request; a second one is a
# second request, which ends the program at once. Xvnc and websockify, which
# no signal of the terminal reaches, are stopped here after the program ended,
# so the program never loses its screen while it closes.
run_dir=
xvnc_pid=
web_pid=
program_pid=
display_number=
stop_requested=0
request() {
  if [ -n "$program_pid" ]; then
    kill -"$1" "$program_pid" 2>/dev/null || true
  else
    stop_requested=1
  fi
}
trap 'request TERM' TERM
trap 'request INT' INT
trap 'request HUP' HUP
# Stops a process this script started, and waits for it within a bound.
end_process() {
  local pid="$1" waited=0
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
clean_up() {
  trap '' TERM INT HUP
  end_process "$program_pid"
  end_process "$web_pid"
  if [ -n "$xvnc_pid" ]; then
    end_process "$xvnc_pid"
    # Xvnc removes its lock and socket as it ends; after a kill they are
    # removed here, and only when they are its own.
    local lock="/tmp/.X$display_number-lock"
    if [ -f "$lock" ] && [ "$(tr -dc 0-9 <"$lock")" = "$xvnc_pid" ]; then
      rm -f -- "$lock" "/tmp/.X11-unix/X$display_number"
    fi
  fi
  [ -z "$run_dir" ] || rm -rf -- "$run_dir"
}
trap clean_up EXIT

# The X display's cookie and the VNC server's local socket for websockify live
# in a folder only this user can read.
run_dir="$(mktemp -d "${TMPDIR:-/tmp}/kyr-run.XXXXXX")"
xauthority="$run_dir/Xauthority"
cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
xvnc_log="$KYR_ROOT/xvnc.log"
if [ -n "$listen" ]; then
  vnc_where=(-interface "$listen")
else
  vnc_where=(-localhost)
fi
echo "run: no display found; serving the program's screen ($size) over VNC"
# The first display number that is free; another server taking it meanwhile
# makes Xvnc end at once, and the next one is tried.
for n in $(seq 20 199); do
  [ "$stop_requested" = 0 ] || exit 130
  if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] ||
    ss -Hlx 2>/dev/null | grep -q "@/tmp/.X11-unix/X$n "; then
    continue
  fi
  printf 'add :%s . %s\n' "$n" "$cookie" | xauth -q -f "$xauthority" source - 2>/dev/null
  setsid Xvnc ":$n" -geometry "$size" -depth 24 -rfbport "$vnc_port" "${vnc_where[@]}" \
    -rfbunixpath "$run_dir/vnc.sock" -rfbauth "$vnc_password" -SecurityTypes VncAuth,TLSVnc \
    -NeverShared -AcceptSetDesktopSize=0 -nolisten tcp -auth "$xauthority" \
    </dev/null >"$xvnc_log" 2>&1 &
  xvnc_pid=$!
  display_number="$n"
  waited=0
  while kill -0 "$xvnc_pid" 2>/dev/null &&
    ! { [ -S "/tmp/.X11-unix/X$n" ] && [ -S "$run_dir/vnc.sock" ] && listening "$vnc_port"; }; do
    [ "$waited" -lt 600 ] || break
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$xvnc_pid" 2>/dev/null; then
    [ "$waited" -lt 600 ] || refuse "the VNC server did not start within a minute: see $xvnc_log"
    break
  fi
  wait "$xvnc_pid" 2>/dev/null || true
  xvnc_pid=
  if grep -q "Address already in use" "$xvnc_log"; then
    refuse "--vnc-port $vnc_port is taken (something listens on it); choose another port"
  fi
  grep -q -E "already active|already running" "$xvnc_log" || refuse "the VNC server did not start: see $xvnc_log"
done
[ -n "$xvnc_pid" ] || refuse "no free X display number for the VNC server"

if [ "$web" = 1 ]; then
  setsid websockify --web /usr/share/novnc --unix-target="$run_dir/vnc.sock" "$web_address:$web_port" \
    </dev/null >"$KYR_ROOT/websockify.log" 2>&1 &
  web_pid=$!
  while ! listening "$web_port"; do
    kill -0 "$web_pid" 2>/dev/null ||
      refuse "the web page did not start: see $KYR_ROOT/websockify.log"
    sleep 0.1
  done
fi
[ "$stop_requested" = 0 ] || exit 130

shown_address() {
  case "$1" in
    0.0.0.0|::|0::0) hostname ;;
    *:*) echo "[$1]" ;;
    *) echo "$1" ;;
  esac
}
if [ -n "$listen" ]; then
  echo "run: VNC viewer: $(shown_address "$listen")::$vnc_port (on $listen, behind the VNC password)"
else
  echo "run: VNC viewer: localhost::$vnc_port (this machine only; from another: ssh -L $vnc_port:127.0.0.1:$vnc_port $(hostname))"
fi
if [ "$web" = 1 ]; then
  echo "run: web browser: http://$(shown_address "$web_address"):$web_port/vnc.html?autoconnect=1&resize=scale (behind the VNC password)"
fi

DISPLAY=":$display_number" XAUTHORITY="$xauthority" QT_QPA_PLATFORM=xcb setsid "$program" "$@" </dev/null &
program_pid=$!
[ "$stop_requested" = 0 ] || kill -TERM "$program_pid" 2>/dev/null || true

# A request interrupts the wait; the program goes on closing until it ends.
while kill -0 "$program_pid" 2>/dev/null; do
  wait "$program_pid" 2>/dev/null || true
done
status=0
wait "$program_pid" 2>/dev/null || status=$?
exit "$status"
