"""Starting the run command without a display and reaching it as its clients.

The pieces the tests of the run command share, in the standard library of
Python only:
  Run            scripts/run.sh --no-build on a fresh root, configuration
                 folder with a VNC password, prefix and free ports; waits for
                 the login door, stops the run with a signal (to its process
                 group, or to its pid alone) and lists what it left behind.
  VncClient      an RFB client (RFC 6143) with VNC authentication: the screen
                 in a pixel format of the caller's choice, pointer and keys.
  Chromium       the distribution's headless Chromium driven through its
                 DevTools protocol on loopback.
  png_read_rgb / png_write, find_picture.

A test that needs the program running as a user starts it, e.g.:
    with Run(build) as run:
        run.start()
        run.wait_for_door()
        with VncClient(run.vnc_port, run.password) as vnc:
            vnc.click(x, y)
        run.stop(signal.SIGTERM, to_group=False)
        run.assert_nothing_left()
"""

import base64
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.request
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
# Bounds on the program, in real time: generous, because a loaded machine
# starts it slowly. Reaching one fails the test; none measures speed.
START_S = 240
STOP_S = 90
SETTLE_S = 60
PASSWORD = "kyr-Rw7q"


def fail(message):
    raise AssertionError(message)


def free_port():
    with socket.socket() as s:
        s.bind(("", 0))
        return s.getsockname()[1]


def answers(port, host="127.0.0.1"):
    try:
        with socket.create_connection((host, port), timeout=2):
            return True
    except OSError:
        return False


def recv_exactly(sock, n):
    data = bytearray()
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            fail("the peer closed the connection")
        data += chunk
    return bytes(data)


# ---- DES, for VNC authentication (RFC 6143, 7.2.2) and vncpasswd's files.

_PC1 = [57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52,
        44, 36, 63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37, 29, 21, 13, 5,
        28, 20, 12, 4]
_PC2 = [14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10, 23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2, 41, 52,
        31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32]
_SHIFTS = [1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1]
_IP = [58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4, 62, 54, 46, 38, 30, 22, 14, 6, 64, 56,
       48, 40, 32, 24, 16, 8, 57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3, 61, 53, 45, 37,
       29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7]
_FP = [_IP.index(i) + 1 for i in range(1, 65)]
_E = [32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19,
      20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1]
_P = [16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10, 2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30,
      6, 22, 11, 4, 25]
_S = [
    "14 4 13 1 2 15 11 8 3 10 6 12 5 9 0 7 0 15 7 4 14 2 13 1 10 6 12 11 9 5 3 8 4 1 14 8 13 6 2 11 15 12 9 7 3 10 5 0 15 12 8 2 4 9 1 7 5 11 3 14 10 0 6 13",
    "15 1 8 14 6 11 3 4 9 7 2 13 12 0 5 10 3 13 4 7 15 2 8 14 12 0 1 10 6 9 11 5 0 14 7 11 10 4 13 1 5 8 12 6 9 3 2 15 13 8 10 1 3 15 4 2 11 6 7 12 0 5 14 9",
    "10 0 9 14 6 3 15 5 1 13 12 7 11 4 2 8 13 7 0 9 3 4 6 10 2 8 5 14 12 11 15 1 13 6 4 9 8 15 3 0 11 1 2 12 5 10 14 7 1 10 13 0 6 9 8 7 4 15 14 3 11 5 2 12",
    "7 13 14 3 0 6 9 10 1 2 8 5 11 12 4 15 13 8 11 5 6 15 0 3 4 7 2 12 1 10 14 9 10 6 9 0 12 11 7 13 15 1 3 14 5 2 8 4 3 15 0 6 10 1 13 8 9 4 5 11 12 7 2 14",
    "2 12 4 1 7 10 11 6 8 5 3 15 13 0 14 9 14 11 2 12 4 7 13 1 5 0 15 10 3 9 8 6 4 2 1 11 10 13 7 8 15 9 12 5 6 3 0 14 11 8 12 7 1 14 2 13 6 15 0 9 10 4 5 3",
    "12 1 10 15 9 2 6 8 0 13 3 4 14 7 5 11 10 15 4 2 7 12 9 5 6 1 13 14 0 11 3 8 9 14 15 5 2 8 12 3 7 0 4 10 1 13 11 6 4 3 2 12 9 5 15 10 11 14 1 7 6 0 8 13",
    "4 11 2 14 15 0 8 13 3 12 9 7 5 10 6 1 13 0 11 7 4 9 1 10 14 3 5 12 2 15 8 6 1 4 11 13 12 3 7 14 10 15 6 8 0 5 9 2 6 11 13 8 1 4 10 7 9 5 0 15 14 2 3 12",
    "13 2 8 4 6 15 11 1 10 9 3 14 5 0 12 7 1 15 13 8 10 3 7 4 12 5 6 11 0 14 9 2 7 11 4 1 9 12 14 2 0 6 10 13 15 3 5 8 2 1 14 7 4 10 8 13 15 12 9 0 3 5 6 11",
]
_S = [[int(v) for v in box.split()] for box in _S]


def _permute(value, table, width):
    out = 0
    for position in table:
        out = (out << 1) | ((value >> (width - position)) & 1)
    return out


def des_encrypt_block(key, block):
    """DES (FIPS 46-3) of one 8-byte block with an 8-byte key, bits as the
    standard numbers them (the first bit is the high bit of the first byte)."""
    k = _permute(int.from_bytes(key, "big"), _PC1, 64)
    c, d = k >> 28, k & 0xFFFFFFF
    subkeys = []
    for shift in _SHIFTS:
        c = ((c << shift) | (c >> (28 - shift))) & 0xFFFFFFF
        d = ((d << shift) | (d >> (28 - shift))) & 0xFFFFFFF
        subkeys.append(_permute((c << 28) | d, _PC2, 56))
    v = _permute(int.from_bytes(block, "big"), _IP, 64)
    left, right = v >> 32, v & 0xFFFFFFFF
    for subkey in subkeys:
        x = _permute(right, _E, 32) ^ subkey
        s = 0
        for i in range(8):
            six = (x >> (42 - 6 * i)) & 0x3F
            s = (s << 4) | _S[i][(((six & 0x20) >> 4) | (six & 1)) * 16 + ((six >> 1) & 0xF)]
        left, right = right, left ^ _permute(s, _P, 32)
    return _permute((right << 32) | left, _FP, 64).to_bytes(8, "big")


def _vnc_key(password):
    """VNC takes the password's first 8 bytes as the key, each byte's bits
    in reverse order."""
    key = password.encode("latin-1")[:8].ljust(8, b"\0")
    return bytes(int(f"{b:08b}"[::-1], 2) for b in key)


def vnc_auth_response(password, challenge):
    key = _vnc_key(password)
    return des_encrypt_block(key, challenge[:8]) + des_encrypt_block(key, challenge[8:16])


def vncpasswd_file_bytes(password):
    """What `vncpasswd -f` writes for the password: the password encrypted
    with the fixed key of VNC's password files."""
    return des_encrypt_block(bytes(int(f"{b:08b}"[::-1], 2) for b in bytes([23, 82, 107, 6, 35, 78, 88, 7])),
                             password.encode("latin-1")[:8].ljust(8, b"\0"))


# ---- PNG, just enough: 8-bit RGB or RGBA, not interlaced.

def png_write(path, width, height, rgb):
    raw = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def png_read_rgb(data):
    """Width, height and RGB bytes of PNG data (bytes) or a PNG file (path)."""
    if isinstance(data, str):
        with open(data, "rb") as f:
            data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("not a PNG")
    pos, idat, width, height, kind = 8, bytearray(), 0, 0, 0
    while pos < len(data):
        length, name = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if name == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or kind not in (2, 6) or interlace:
                fail("a PNG kind this reader does not take")
        elif name == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 3 if kind == 2 else 4
    raw = zlib.decompress(bytes(idat))
    stride = width * bpp
    out, prev = bytearray(), bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride) if f else ():
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if bpp == 3:
            out += line
        else:
            for i in range(0, stride, 4):
                out += line[i:i + 3]
    return width, height, bytes(out)


def find_picture(screen, width, height, picture, pw, ph):
    """Where picture lies on screen (RGB bytes both) pixel for pixel, or None."""
    if len(set(picture[i:i + 3] for i in range(0, len(picture), 3))) < 8:
        fail("the picture is too plain to be found by")
    rows = [picture[r * pw * 3:(r + 1) * pw * 3] for r in range(ph)]
    # The row with the most colours (through the caption) has the fewest
    # false starts.
    key = max(range(ph), key=lambda r: len(set(rows[r][i:i + 3] for i in range(0, pw * 3, 3))))
    for y in range(key, height - ph + key + 1):
        line = screen[y * width * 3:(y + 1) * width * 3]
        at = line.find(rows[key])
        while at >= 0:
            if at % 3 == 0:
                x, top = at // 3, y - key
                if all(screen[((top + r) * width + x) * 3:((top + r) * width + x + pw) * 3] == rows[r]
                       for r in range(ph)):
                    return x, top
            at = line.find(rows[key], at + 1)
    return None


def pixel(screen, width, x, y):
    at = (y * width + x) * 3
    return tuple(screen[at:at + 3])


# ---- An RFB client.

class VncRefused(Exception):
    """The VNC server refused the client (a wrong password)."""


class VncClient:
    """RFB 3.8 with VNC authentication (RFC 6143). The server's pixels are
    asked for as 32-bit true colour with the channels at the shifts given,
    so a server that ignored the client's order would be caught."""

    def __init__(self, port, password, host="127.0.0.1"):
        self.sock = socket.create_connection((host, port), timeout=60)
        try:
            self._handshake(password)
        except BaseException:
            self.sock.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.sock.close()

    def _handshake(self, password):
        s = self.sock
        version = recv_exactly(s, 12)
        if not version.startswith(b"RFB 003."):
            fail(f"not a VNC server: {version!r}")
        if int(version[8:11]) < 8:
            fail(f"the VNC server speaks {version!r}, not 3.8")
        s.sendall(b"RFB 003.008\n")
        count = recv_exactly(s, 1)[0]
        if count == 0:
            reason = recv_exactly(s, struct.unpack(">I", recv_exactly(s, 4))[0])
            raise VncRefused(reason.decode(errors="replace"))
        self.security_types = list(recv_exactly(s, count))
        if 2 not in self.security_types:
            fail(f"the VNC server does not offer VNC authentication: {self.security_types}")
        s.sendall(b"\x02")
        challenge = recv_exactly(s, 16)
        s.sendall(vnc_auth_response(password, challenge))
        if struct.unpack(">I", recv_exactly(s, 4))[0] != 0:
            reason = recv_exactly(s, struct.unpack(">I", recv_exactly(s, 4))[0])
            raise VncRefused(reason.decode(errors="replace"))
        s.sendall(b"\x01")  # shared, as viewers ask by default
        self.width, self.height = struct.unpack(">HH", recv_exactly(s, 4))
        recv_exactly(s, 16)
        self.name = recv_exactly(s, struct.unpack(">I", recv_exactly(s, 4))[0]).decode(errors="replace")
        s.sendall(struct.pack(">BxHi", 2, 1, 0))  # raw rectangles only

    def screen(self, red_shift=16, green_shift=8, blue_shift=0):
        """The whole screen as RGB bytes, asked for in 32-bit little-endian
        pixels with the channels at these shifts."""
        s = self.sock
        s.sendall(struct.pack(">BxxxBBBBHHHBBBxxx", 0, 32, 24, 0, 1, 255, 255, 255,
                              red_shift, green_shift, blue_shift))
        s.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, self.width, self.height))
        width = self.width
        screen = bytearray(width * self.height * 3)
        r, g, b = red_shift // 8, green_shift // 8, blue_shift // 8
        covered = 0
        while covered < width * self.height:
            kind = recv_exactly(s, 1)[0]
            if kind == 2:  # bell
                continue
            if kind == 3:  # clipboard text
                recv_exactly(s, 3)
                recv_exactly(s, struct.unpack(">I", recv_exactly(s, 4))[0])
                continue
            if kind == 1:  # colour map
                recv_exactly(s, 3)
                recv_exactly(s, struct.unpack(">H", recv_exactly(s, 2))[0] * 6)
                continue
            if kind != 0:
                fail(f"a VNC message this client does not know: {kind}")
            recv_exactly(s, 1)
            (rects,) = struct.unpack(">H", recv_exactly(s, 2))
            for _ in range(rects):
                x, y, w, h, encoding = struct.unpack(">HHHHi", recv_exactly(s, 12))
                if encoding != 0:
                    fail(f"the VNC server sent encoding {encoding} though only raw was asked for")
                pixels = recv_exactly(s, w * h * 4)
                for row in range(h):
                    line = pixels[row * w * 4:(row + 1) * w * 4]
                    rgb = bytearray(w * 3)
                    rgb[0::3] = line[r::4]
                    rgb[1::3] = line[g::4]
                    rgb[2::3] = line[b::4]
                    at = ((y + row) * width + x) * 3
                    screen[at:at + w * 3] = rgb
                covered += w * h
        return bytes(screen)

    def click(self, x, y):
        for mask in (0, 1, 0):
            self.sock.sendall(struct.pack(">BBHH", 5, mask, x, y))

    def key(self, keysym):
        """Presses and releases a key (X keysym, e.g. 0xff0d Return), as a
        viewer sends it: no text comes with it."""
        for down in (1, 0):
            self.sock.sendall(struct.pack(">BBxxI", 4, down, keysym))


# ---- The run command.

def _processes():
    """pid -> (parent pid, command name) of every process."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        table[int(entry)] = (int(fields[1]), name)
    return table


def descendants(pid):
    table = _processes()
    found, todo = set(), [pid]
    while todo:
        parent = todo.pop()
        for child, (ppid, _) in table.items():
            if ppid == parent and child not in found:
                found.add(child)
                todo.append(child)
    return found


def listening_sockets(pids):
    """(protocol, local address, port, process) of every TCP or UDP socket
    the pids listen on, as `ss -ltunp` shows them."""
    out = subprocess.run(["ss", "-Hltunp"], capture_output=True, text=True, check=True).stdout
    found = []
    for line in out.splitlines():
        fields = line.split()
        owners = [int(p) for p in re.findall(r"pid=(\d+)", line)]
        if not set(owners) & pids:
            continue
        local = fields[4]
        address, port = local.rsplit(":", 1)
        found.append((fields[0], address.strip("[]").split("%")[0], int(port), line.split("users:")[-1]))
    return found


def is_loopback(address):
    return address == "::1" or address.startswith("127.")


class Run:
    """One run of scripts/run.sh --no-build without a display, in a folder of
    its own: KYR_ROOT, HOME and XDG_CONFIG_HOME (holding the VNC password
    file, mode 600), TMPDIR, a shared-memory prefix and free ports."""

    def __init__(self, build, password=PASSWORD, make_password_file=True):
        self.build = os.path.abspath(build)
        self.work = tempfile.mkdtemp(prefix="kyr-run-test-")
        self.root = os.path.join(self.work, "root")
        self.home = os.path.join(self.work, "home")
        self.config = os.path.join(self.home, "config")
        self.tmp = os.path.join(self.work, "tmp")
        os.makedirs(self.config)
        os.mkdir(self.tmp)
        self.password = password
        self.password_file = os.path.join(self.config, "kyr", "vncpasswd")
        if make_password_file:
            os.makedirs(os.path.dirname(self.password_file), mode=0o700)
            with open(os.open(self.password_file, os.O_WRONLY | os.O_CREAT, 0o600), "wb") as f:
                f.write(vncpasswd_file_bytes(password))
        self.prefix = f"kyrrun{os.getpid()}_{os.path.basename(self.work)[-6:]}_"
        self.vnc_port = free_port()
        self.web_port = free_port()
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "XDG_RUNTIME_DIR")}
        self.env.update(KYR_BUILD_DIR=self.build, KYR_ROOT=self.root, KYR_SHM_PREFIX=self.prefix, TMPDIR=self.tmp,
                        HOME=self.home, XDG_CONFIG_HOME=self.config)
        self.proc = None
        self.raw = b""
        self.lock = threading.Lock()
        self.door = threading.Event()
        self.pids = set()
        self.names = {}

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def arguments(self, *extra):
        return ["bash", os.path.join(SOURCE, "scripts", "run.sh"), "--no-build", "--vnc-port", str(self.vnc_port),
                "--web-port", str(self.web_port), *extra]

    def start(self, *extra, stdin=subprocess.DEVNULL):
        """Starts the run in a process group of its own, as a terminal starts
        a command; its output is collected."""
        self.proc = subprocess.Popen(self.arguments(*extra), env=self.env, stdin=stdin, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        # Read as it comes, not by lines: a prompt waits without a line end.
        fd = self.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            with self.lock:
                self.raw += chunk
            if b"kyr: login door open" in self.raw:
                self.door.set()

    def printed(self):
        with self.lock:
            return self.raw.decode(errors="replace")

    def wait_for_text(self, text, bound=START_S):
        deadline = time.monotonic() + bound
        while text not in self.printed():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                fail(f"the run never printed {text!r}")
            time.sleep(0.05)

    def wait_for_door(self, bound=START_S):
        """Waits for the program's login door, then notes every process of
        the run (the run command, Xvnc, websockify, the program)."""
        deadline = time.monotonic() + bound
        while not self.door.wait(0.2):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                fail("the program never opened its login door")
        self.pids = {self.proc.pid} | descendants(self.proc.pid)
        table = _processes()
        self.names = {p: table[p][1] for p in self.pids if p in table}
        return self.pids

    def display_number(self):
        match = re.search(r"\bDISPLAY=:(\d+)", self.printed())
        if match:
            return int(match.group(1))
        for pid in self.pids:
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    args = f.read().split(b"\0")
            except OSError:
                continue
            if os.path.basename(args[0]) == b"Xvnc" and len(args) > 1 and args[1].startswith(b":"):
                return int(args[1][1:])
        return None

    def stop(self, sig=signal.SIGINT, to_group=True, bound=STOP_S):
        """Sends one stop request, to the run's process group (as a terminal's
        Ctrl-C) or to the run command's pid alone, and waits for its end."""
        if to_group:
            os.killpg(self.proc.pid, sig)
        else:
            self.proc.send_signal(sig)
        try:
            self.proc.wait(timeout=bound)
        except subprocess.TimeoutExpired:
            fail(f"the run did not end within {bound} s of one {signal.Signals(sig).name}")
        self.reader.join(bound)
        return self.proc.returncode

    def leftovers(self, display=None):
        """What the run left: processes, listening sockets, the X display's
        lock and socket, shared-memory names, the instance lock, files in its
        temporary folder and ports that still answer."""
        left = []
        table = _processes()
        # A pid counts while it names the same command (pids are reused).
        alive = [f"{p} {self.names[p]}" for p in self.pids
                 if p in table and p in self.names and table[p][1] == self.names[p]]
        if alive:
            left.append(f"processes {sorted(alive)}")
        if display is not None:
            for path in (f"/tmp/.X{display}-lock", f"/tmp/.X11-unix/X{display}"):
                if os.path.exists(path):
                    left.append(path)
        left += [f"/dev/shm/{n}" for n in os.listdir("/dev/shm") if n.startswith(self.prefix)]
        left += [os.path.join(d, f) for d, _, files in os.walk(self.root) for f in files
                 if f.endswith(".instance.lock")]
        left += [os.path.join(self.tmp, n) for n in os.listdir(self.tmp)]
        left += [f"port {p}" for p in (self.vnc_port, self.web_port) if answers(p)]
        return left

    def assert_nothing_left(self, display=None):
        left = self.leftovers(display)
        if left:
            fail(f"the run left behind: {left}")

    def close(self):
        """Ends what is left of the run (after a failed check): first as a
        stop request twice, so that the run command still stops Xvnc, which
        then removes its lock and socket; what still runs after that is
        killed."""
        if self.proc is not None and self.proc.poll() is None:
            display = self.display_number()
            for _ in range(2):
                self.proc.send_signal(signal.SIGTERM)
                try:
                    self.proc.wait(timeout=STOP_S / 2)
                except subprocess.TimeoutExpired:
                    pass
            table = _processes()
            for pid in self.pids | {self.proc.pid}:
                if pid in table and table[pid][1] == self.names.get(pid, table[pid][1]):
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            self.proc.wait()
            lock = f"/tmp/.X{display}-lock"
            if display is not None and os.path.exists(lock):
                holder = int("".join(c for c in open(lock).read() if c.isdigit()) or 0)
                if holder in self.pids and not os.path.exists(f"/proc/{holder}"):
                    for path in (lock, f"/tmp/.X11-unix/X{display}"):
                        if os.path.exists(path):
                            os.unlink(path)
        for n in os.listdir("/dev/shm"):
            if n.startswith(self.prefix):
                os.unlink(os.path.join("/dev/shm", n))
        shutil.rmtree(self.work, ignore_errors=True)


# ---- Headless Chromium through its DevTools protocol.

class _WebSocket:
    """A WebSocket client, text frames only, enough for DevTools."""

    def __init__(self, url, timeout=60):
        match = re.match(r"ws://([^/:]+):(\d+)(/.*)", url)
        host, port, path = match.group(1), int(match.group(2)), match.group(3)
        self.sock = socket.create_connection((host, port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
                          .encode())
        head = bytearray()
        while b"\r\n\r\n" not in head:
            head += recv_exactly(self.sock, 1)
        if not head.startswith(b"HTTP/1.1 101"):
            fail(f"the WebSocket was refused: {bytes(head)!r}")

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        head = bytes([0x81])
        if len(data) < 126:
            head += bytes([0x80 | len(data)])
        elif len(data) < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", len(data))
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", len(data))
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def receive(self):
        message = bytearray()
        while True:
            b0, b1 = recv_exactly(self.sock, 2)
            length = b1 & 127
            if length == 126:
                length = struct.unpack(">H", recv_exactly(self.sock, 2))[0]
            elif length == 127:
                length = struct.unpack(">Q", recv_exactly(self.sock, 8))[0]
            message += recv_exactly(self.sock, length)
            if b0 & 0x80:
                return message.decode(errors="replace")

    def close(self):
        self.sock.close()


def websocket_first_message(port, path="/websockify"):
    """Opens the page's WebSocket (the path noVNC uses) and returns the first
    binary message: the VNC server's greeting."""
    key = base64.b64encode(os.urandom(16)).decode()
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
                   "Sec-WebSocket-Protocol: binary\r\n\r\n").encode())
        head = bytearray()
        while b"\r\n\r\n" not in head:
            head += recv_exactly(s, 1)
        if not head.startswith(b"HTTP/1.1 101"):
            fail(f"the WebSocket was refused: {bytes(head)!r}")
        b0, b1 = recv_exactly(s, 2)
        length = b1 & 127
        if length == 126:
            length = struct.unpack(">H", recv_exactly(s, 2))[0]
        if b0 & 15 != 2:
            fail(f"the WebSocket's first message is not binary (opcode {b0 & 15})")
        return recv_exactly(s, length)


class Chromium:
    """The distribution's Chromium, headless, in a fresh profile, with its
    DevTools protocol on a loopback port it chooses itself."""

    FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync"]

    def __init__(self, url, folder, width, height):
        self.profile = os.path.join(folder, "chromium-profile")
        os.makedirs(self.profile)
        self.proc = subprocess.Popen(
            ["chromium", *self.FLAGS, f"--user-data-dir={self.profile}", "--remote-debugging-address=127.0.0.1",
             "--remote-debugging-port=0", f"--window-size={width},{height}", url],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.next_id = 0
        self.ws = None
        try:
            self._attach()
        except BaseException:
            self.close()
            raise

    def _attach(self):
        active = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + START_S
        while not (os.path.exists(active) and open(active).read().count("\n") >= 1):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                fail("Chromium did not open its DevTools port")
            time.sleep(0.2)
        port = int(open(active).read().split()[0])
        while True:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=30) as r:
                pages = [t for t in json.load(r) if t.get("type") == "page"]
            if pages or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        if not pages:
            fail("Chromium shows no page")
        self.ws = _WebSocket(pages[0]["webSocketDebuggerUrl"])

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            reply = json.loads(self.ws.receive())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    fail(f"DevTools {method}: {reply['error']}")
                return reply.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            fail(f"the page could not evaluate {expression!r}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, what, bound=SETTLE_S):
        deadline = time.monotonic() + bound
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                fail(f"the web page never showed {what}")
            time.sleep(0.25)

    def screenshot(self):
        return base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"])

    def close(self):
        if self.ws is not None:
            self.ws.close()
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
