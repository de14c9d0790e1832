#!/usr/bin/env python3
"""The run command without a display, as a user on a lab server meets it.

    serve_without_display.py vnc|web BUILD_DIR [--keep DIR]

Starts scripts/run.sh --no-build (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM
unset) on a fresh root and waits for the login door. "vnc": connects as a VNC
client, takes the whole screen and finds on it the start-up screen's Login
button as the program draws it (the test program's helper draws the same
button alone). "web": fetches noVNC's page from the loopback address and
reaches the program's VNC server through the page's WebSocket. Both then stop
the run with SIGTERM, as a terminal would, and find nothing of it left: no
instance lock, no shared-memory name of its prefix, nothing in its temporary
folder, nobody listening on its ports. --keep DIR keeps the screen as
DIR/screen.png. Only the standard library is used.
"""

import base64
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
# Bounds on the program, in real time; generous because a loaded machine
# running sanitized builds starts it slowly. Reaching one fails the test.
START_S = 240
STOP_S = 60
SETTLE_S = 30


def fail(message):
    raise AssertionError(message)


def free_port():
    with socket.socket() as s:
        s.bind(("", 0))
        return s.getsockname()[1]


def answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def recv_exactly(sock, n):
    data = bytearray()
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            fail("the VNC server closed the connection")
        data += chunk
    return bytes(data)


# ---- PNG, just enough: 8-bit RGB or RGBA, not interlaced.

def png_write(path, width, height, rgb):
    raw = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def png_read_rgb(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path} is not a PNG")
    pos, idat, width, height, kind = 8, bytearray(), 0, 0, 0
    while pos < len(data):
        length, name = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if name == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or kind not in (2, 6) or interlace:
                fail(f"{path}: a PNG kind this reader does not take")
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
        for i in range(stride):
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


# ---- A VNC client: protocol 3.3 or 3.8, no authentication, one raw frame.

def vnc_capture(port):
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        version = recv_exactly(s, 12)
        if not version.startswith(b"RFB "):
            fail(f"not a VNC server: {version!r}")
        # Qt's server speaks 3.3, where the server names the security type;
        # from 3.7 on it offers a list and says whether the client got in.
        minor = int(version[8:11])
        if minor >= 7:
            s.sendall(b"RFB 003.008\n")
            count = recv_exactly(s, 1)[0]
            if count == 0:
                reason = recv_exactly(s, struct.unpack(">I", recv_exactly(s, 4))[0])
                fail(f"the VNC server refused: {reason!r}")
            if 1 not in recv_exactly(s, count):
                fail("the VNC server wants a password")
            s.sendall(b"\x01")
            if struct.unpack(">I", recv_exactly(s, 4))[0] != 0:
                fail("the VNC server refused the connection")
        else:
            s.sendall(b"RFB 003.003\n")
            security = struct.unpack(">I", recv_exactly(s, 4))[0]
            if security != 1:
                fail(f"the VNC server wants security type {security}, not none")
        s.sendall(b"\x01")  # shared: others may watch too
        width, height = struct.unpack(">HH", recv_exactly(s, 4))
        recv_exactly(s, 16)
        recv_exactly(s, struct.unpack(">I", recv_exactly(s, 4))[0])
        # 32 bits a pixel, blue, green, red in its bytes; raw rectangles only.
        s.sendall(struct.pack(">BxxxBBBBHHHBBBxxx", 0, 32, 24, 0, 1, 255, 255, 255, 16, 8, 0))
        s.sendall(struct.pack(">BxHi", 2, 1, 0))
        s.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, width, height))
        screen = bytearray(width * height * 3)
        covered = 0
        s.settimeout(60)
        while covered < width * height:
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
                    rgb[0::3] = line[2::4]
                    rgb[1::3] = line[1::4]
                    rgb[2::3] = line[0::4]
                    at = ((y + row) * width + x) * 3
                    screen[at:at + w * 3] = rgb
                covered += w * h
    return width, height, bytes(screen)


def find_picture(screen, width, height, picture, pw, ph):
    """Where picture lies on screen pixel for pixel, or None."""
    if len(set(picture[i:i + 3] for i in range(0, len(picture), 3))) < 8:
        fail("the button's picture is too plain to be found by")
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


# ---- The web page and its WebSocket.

def http_get(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=30) as r:
        return r.status, r.read()


def websocket_first_message(port):
    """Opens the page's WebSocket (the path noVNC uses) and returns the first
    binary message, which carries the VNC server's greeting."""
    key = base64.b64encode(os.urandom(16)).decode()
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall((f"GET /websockify HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
                   "Sec-WebSocket-Protocol: binary\r\n\r\n").encode())
        head = bytearray()
        while b"\r\n\r\n" not in head:
            chunk = s.recv(1)
            if not chunk:
                fail("the web page's server closed the WebSocket")
            head += chunk
        if not head.startswith(b"HTTP/1.1 101"):
            fail(f"the WebSocket was refused: {bytes(head)!r}")
        b0, b1 = recv_exactly(s, 2)
        length = b1 & 127
        if length == 126:
            length = struct.unpack(">H", recv_exactly(s, 2))[0]
        elif length == 127:
            length = struct.unpack(">Q", recv_exactly(s, 8))[0]
        if b0 & 15 != 2:
            fail(f"the WebSocket's first message is not binary (opcode {b0 & 15})")
        return recv_exactly(s, length)


# ---- The run.

def login_button_picture(build, folder):
    path = os.path.join(folder, "login-button.png")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", KYR_ROOT=os.path.join(folder, "helper-root"), TMPDIR=folder)
    subprocess.run([os.path.join(build, "shell_startup_tests"), "--kyr-helper=login_button_picture", path],
                   env=env, check=True, timeout=START_S, stdout=subprocess.DEVNULL)
    return png_read_rgb(path)


def main():
    what, build = sys.argv[1], os.path.abspath(sys.argv[2])
    keep = sys.argv[sys.argv.index("--keep") + 1] if "--keep" in sys.argv else None
    work = tempfile.mkdtemp(prefix="kyr-serve-")
    root, tmp = os.path.join(work, "root"), os.path.join(work, "tmp")
    os.mkdir(tmp)
    prefix = f"kyrserve{os.getpid()}_"
    vnc_port, web_port = free_port(), free_port()
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(KYR_BUILD_DIR=build, KYR_ROOT=root, KYR_SHM_PREFIX=prefix, TMPDIR=tmp)
    env.pop("XDG_RUNTIME_DIR", None)
    run = subprocess.Popen(
        ["bash", os.path.join(SOURCE, "scripts", "run.sh"), "--no-build", "--vnc-port", str(vnc_port),
         "--web-port", str(web_port if what == "web" else 0)],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    log = []
    door = threading.Event()

    def read_output():
        for line in iter(run.stdout.readline, b""):
            log.append(line.decode(errors="replace"))
            if b"kyr: login door open" in line:
                door.set()

    reader = threading.Thread(target=read_output, daemon=True)
    reader.start()
    try:
        if not door.wait(START_S):
            fail("the program never opened its login door")
        printed = "".join(log)
        if f"::{vnc_port}" not in printed:
            fail("the run command did not print the VNC address")

        if what == "vnc":
            pw, ph, picture = login_button_picture(build, work)
            # The screen is taken again while the program may still be
            # drawing what it has just shown, within a bound.
            deadline = time.monotonic() + SETTLE_S
            while True:
                width, height, screen = vnc_capture(vnc_port)
                if (width, height) != (2560, 1440):
                    fail(f"the screen served is {width} x {height}, not the default 2560 x 1440")
                where = find_picture(screen, width, height, picture, pw, ph)
                if where is not None or time.monotonic() > deadline:
                    break
                time.sleep(1)
            if keep:
                os.makedirs(keep, exist_ok=True)
                png_write(os.path.join(keep, "screen.png"), width, height, screen)
            if where is None:
                png_write(os.path.join(work, "screen.png"), width, height, screen)
                shutil.copy(os.path.join(work, "screen.png"), os.path.join(build, "serve-vnc-screen.png"))
                fail("the Login button is not on the screen served (the screen: "
                     f"{os.path.join(build, 'serve-vnc-screen.png')})")
            print(f"the Login button is at {where[0]}, {where[1]} of the {width} x {height} screen")
        else:
            address = f"http://127.0.0.1:{web_port}/vnc.html"
            if address not in printed:
                fail("the run command did not print the web page's address")
            status, page = http_get(web_port, "/vnc.html?autoconnect=1&resize=scale")
            if status != 200 or b"noVNC" not in page:
                fail("the web page is not noVNC's")
            greeting = websocket_first_message(web_port)
            if not greeting.startswith(b"RFB 003."):
                fail(f"the web page's WebSocket does not reach the VNC server: {greeting!r}")
            print(f"the web page {address} reaches the program's VNC server")

        run.send_signal(signal.SIGTERM)
        try:
            run.wait(timeout=STOP_S)
        except subprocess.TimeoutExpired:
            fail(f"the program did not end within {STOP_S} s of SIGTERM")
        reader.join(STOP_S)
        if run.returncode != 0:
            fail(f"the run ended with {run.returncode}")
        left = [n for n in os.listdir("/dev/shm") if n.startswith(prefix)]
        if left:
            fail(f"shared-memory names left behind: {left}")
        locks = [os.path.join(d, f) for d, _, files in os.walk(root) for f in files if f.endswith(".instance.lock")]
        if locks:
            fail(f"the instance lock was left behind: {locks}")
        if os.listdir(tmp):
            fail(f"files left in the temporary folder: {os.listdir(tmp)}")
        for port in (vnc_port, web_port):
            if answers(port):
                fail(f"port {port} still answers after the run")
        print("the run ended and left nothing behind")
    except BaseException:
        sys.stdout.write("".join(log))
        raise
    finally:
        if run.poll() is None:
            try:
                os.killpg(run.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            run.wait()
        for n in os.listdir("/dev/shm"):
            if n.startswith(prefix):
                os.unlink(os.path.join("/dev/shm", n))
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
