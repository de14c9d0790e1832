#!/usr/bin/env python3
"""The run command without a display, as a user on a lab server meets it.

    serve_without_display.py options|signals|clients BUILD_DIR [--keep DIR]

options  Refusals before anything starts, each with one message naming the
         value and what is allowed: sizes, ports, roots, the VNC password
         (none, open to others), ports taken on any address.
signals  With a stand-in for the program (fake_kyr.py) on a real Xvnc: how
         the program is started (its own session, the X display, xcb), where
         the run listens (loopback; every interface with --listen 0.0.0.0 and
         --password-file, behind the password), and that one request reaches
         the program once: SIGINT to the run's process group (a terminal's
         Ctrl-C) and a request to the run command's pid alone each arrive
         once, and the second request ends it. Then the program itself:
         the ion beam switched on through a VNC client as an operator
         does, and one SIGINT to the process group turns it off (in the
         ion source and in the operation log) and ends the run in order,
         leaving nothing.
clients  The program itself, started once, first run in a terminal: the
         password is asked for and kept (mode 600, never printed or echoed);
         then as clients: a VNC client with the password finds the Login
         button and reads the known pixel at its true value in two channel
         orders; a wrong password is refused; nothing of the run listens but
         on loopback; headless Chromium logs in on noVNC's page with the
         password, the page asking for lossless Tight (no JPEG quality
         level), and reads the same pixel exactly; one SIGINT to the process group
         ends the run with nothing left.
--keep DIR keeps the screens as DIR/screen.png and DIR/web-page.png.
Only the standard library is used (scripts/tests/kyr_run.py).
"""

import os
import pty
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kyr_run as k  # noqa: E402

# The pixel of a known colour: the start-up screen's SEM gate valve lamp
# (SLabel_SEMValveNow), " CLOSE" in white on pure blue while the valve is
# closed, as on the shipped machine at start. The pixel lies right of the
# caption, at (360, 780) of the 2560 x 1440 screen: LAMP_DX, LAMP_DY from the
# Login button's top-left corner, found at (848, 8) (read off a screenshot
# of the start-up screen). A server that swapped red and blue would show it
# red.
LAMP_DX, LAMP_DY = -488, 772
LAMP_BLUE = (0, 0, 255)
# Two channel orders a client may ask for at 32 bits a pixel.
CHANNEL_ORDERS = {"red high (16, 8, 0)": (16, 8, 0), "blue high (0, 8, 16)": (0, 8, 16)}


def fake_build(folder):
    """A build folder whose program is fake_kyr.py."""
    bindir = os.path.join(folder, "fake-build", "root", "bin")
    os.makedirs(bindir)
    with open(os.path.join(bindir, "kyr"), "w") as f:
        f.write(f'#!/bin/sh\nexec "{sys.executable}" "{os.path.join(k.HERE, "fake_kyr.py")}" "$@"\n')
    os.chmod(os.path.join(bindir, "kyr"), 0o755)
    return os.path.dirname(os.path.dirname(bindir))


def fake_log(path):
    return open(path).read().splitlines() if os.path.exists(path) else []


# ---- options

def check_options(build):
    with k.Run(fake_build(tempfile.mkdtemp(prefix="kyr-fake-"))) as run:
        held = []
        log = os.path.join(run.work, "fake.log")
        run.env["FAKE_KYR_LOG"] = log
        afile = os.path.join(run.work, "a-file")
        open(afile, "w").close()
        locked = os.path.join(run.work, "locked")
        os.mkdir(locked, 0o555)
        os.chmod(run.work, 0o755)
        open_file = os.path.join(run.work, "open-vncpasswd")
        with open(open_file, "wb") as f:
            f.write(k.vncpasswd_file_bytes(k.PASSWORD))
        os.chmod(open_file, 0o644)
        no_config = os.path.join(run.work, "no-config")

        def taken(address):
            s = socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET)
            s.bind((address, 0))
            s.listen()
            held.append(s)
            return s.getsockname()[1]

        vnc_taken, web_taken = taken("0.0.0.0"), taken("0.0.0.0")
        # (arguments, environment, words the one message holds)
        cases = [
            (["--size", "0x0"], {}, ["'0x0'", "width 1024 to 7680, height 768 to 4320"]),
            (["--size", "99999x99999"], {}, ["'99999x99999'", "width 1024 to 7680, height 768 to 4320"]),
            (["--size", "1023x768"], {}, ["'1023x768'", "width 1024 to 7680"]),
            (["--size", "1024x767"], {}, ["'1024x767'", "height 768 to 4320"]),
            (["--size", "7681x4320"], {}, ["'7681x4320'", "width 1024 to 7680"]),
            (["--size", "7680x4321"], {}, ["'7680x4321'", "height 768 to 4320"]),
            (["--size", "1920"], {}, ["'1920'", "WxH"]),
            (["--vnc-port", "70000"], {}, ["'70000'", "1 to 65535"]),
            (["--web-port", "x"], {}, ["'x'", "1 to 65535, or 0"]),
            (["--listen", "every"], {}, ["'every'", "address"]),
            ([], {"KYR_ROOT": afile}, [f"'{afile}'", "writable folder"]),
            ([], {"KYR_ROOT": os.path.join(afile, "sub")}, [f"'{os.path.join(afile, 'sub')}'", "writable folder"]),
            ([], {"KYR_ROOT": locked, "as_nobody": True}, [f"'{locked}'", "writable folder"]),
            ([], {"XDG_CONFIG_HOME": no_config}, ["no VNC password", "vncpasswd", "--password-file"]),
            (["--listen", "0.0.0.0"], {"XDG_CONFIG_HOME": no_config}, ["no VNC password", "vncpasswd"]),
            (["--password-file", open_file], {}, [f"'{open_file}'", "mode 644", "600"]),
            (["--password-file", afile + ".none"], {}, [f"'{afile}.none'", "vncpasswd"]),
            (["--vnc-port", str(vnc_taken)], {}, [f"--vnc-port {vnc_taken} is taken"]),
            (["--web-port", str(web_taken)], {}, [f"--web-port {web_taken} is taken"]),
        ]
        failures = []
        for args, env_change, words in cases:
            env = dict(run.env)
            env["KYR_ROOT"] = os.path.join(run.work, "fresh-root")
            env_change = dict(env_change)
            as_nobody = env_change.pop("as_nobody", False)
            env.update(env_change)
            # Were the run not refused, the program would end at once.
            command = run.arguments(*args, "--", "--end-at-once")
            if as_nobody and os.geteuid() == 0:
                # root writes anywhere: the folder is refused to a user who
                # cannot, running a copy of the run command that user can read.
                copy = os.path.join(run.work, "scripts", "run.sh")
                os.makedirs(os.path.dirname(copy), exist_ok=True)
                shutil.copy(command[1], copy)
                os.chmod(os.path.dirname(copy), 0o755)
                os.chmod(copy, 0o755)
                command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", command[0], copy,
                           *command[2:]]
            done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=k.STOP_S)
            lines = done.stderr.splitlines()
            what = f"{' '.join(args)} {env_change}"
            if done.returncode != 2 or len(lines) != 1 or done.stdout or not lines[0].startswith("run: "):
                failures.append(f"{what}: status {done.returncode}, output {done.stdout!r} {done.stderr!r}")
            elif any(w not in lines[0] for w in words):
                failures.append(f"{what}: the message {lines[0]!r} lacks one of {words}")
            if fake_log(log):
                failures.append(f"{what}: the program was started")
            # A value refused is refused before the root is even made.
            if (args and args[0] in ("--size", "--vnc-port", "--web-port", "--listen") and args[1] in lines[0]
                    and "taken" not in lines[0] and os.path.exists(env["KYR_ROOT"])):
                failures.append(f"{what}: the root was made before the refusal")
        # The edges are allowed (with a display the program is started at once).
        for size in ("1024x768", "7680x4320"):
            env = dict(run.env, DISPLAY=":97", KYR_ROOT=os.path.join(run.work, "made", "root"))
            done = subprocess.run(run.arguments("--size", size, "--", "--end-at-once"), env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=k.STOP_S)
            if done.returncode != 0 or not fake_log(log)[-1:] or "DISPLAY=:97" not in fake_log(log)[-1]:
                failures.append(f"--size {size}: not started ({done.returncode}, {done.stderr!r})")
        for s in held:
            s.close()
        if failures:
            k.fail("\n".join(failures))
        print(f"{len(cases)} refusals, each one message before anything started; the edges are allowed")


# ---- signals

def check_signals(build):
    # (requests in order: signal, to the process group or the pid alone;
    # whether the run is opened to the network with --listen 0.0.0.0 and a
    # password given by --password-file)
    sequences = [
        ([(signal.SIGINT, True), (signal.SIGTERM, False)], False),
        ([(signal.SIGHUP, False), (signal.SIGINT, True)], True),
    ]
    for sequence, opened in sequences:
        fake = fake_build(tempfile.mkdtemp(prefix="kyr-fake-"))
        with k.Run(fake, make_password_file=not opened) as run:
            log = os.path.join(run.work, "fake.log")
            run.env["FAKE_KYR_LOG"] = log
            extra = ["--size", "1024x768"]
            if opened:
                given = os.path.join(run.work, "given-vncpasswd")
                with open(os.open(given, os.O_WRONLY | os.O_CREAT, 0o600), "wb") as f:
                    f.write(k.vncpasswd_file_bytes(run.password))
                extra += ["--listen", "0.0.0.0", "--password-file", given]
            run.start(*extra)
            pids = run.wait_for_door(bound=k.SETTLE_S)
            # Loopback only, unless opened: then every interface, still
            # behind the password.
            sockets = {(s[1], s[2]) for s in k.listening_sockets(pids)}
            if opened:
                right = sockets == {("0.0.0.0", run.vnc_port), ("0.0.0.0", run.web_port)}
            else:
                right = (all(k.is_loopback(a) for a, _ in sockets) and {p for _, p in sockets} ==
                         {run.vnc_port, run.web_port})
            if not right:
                k.fail(f"the run listens on {sorted(sockets)} (VNC port {run.vnc_port}, web port {run.web_port})")
            with k.VncClient(run.vnc_port, run.password) as vnc:
                vnc.screen()
            try:
                k.VncClient(run.vnc_port, "wrong-pw").screen()
                k.fail("a VNC client with a wrong password was let in")
            except k.VncRefused:
                pass
            display = run.display_number()
            started = fake_log(log)[0]
            pid = int(started.rsplit("pid=", 1)[1].split()[0])
            for word in (f"DISPLAY=:{display}", "QT_QPA_PLATFORM=xcb", f"session={pid}"):
                if word not in started:
                    k.fail(f"the program was not started on the VNC server's display, with xcb, in a session "
                           f"of its own: {started!r} lacks {word!r}")
            if "XAUTHORITY= " in started:
                k.fail("the program was started without the display's cookie")
            for count, (sig, to_group) in enumerate(sequence, start=1):
                if to_group:
                    os.killpg(run.proc.pid, sig)
                else:
                    run.proc.send_signal(sig)
                deadline = time.monotonic() + k.SETTLE_S
                while len([line for line in fake_log(log) if line.startswith("signal ")]) < count:
                    if time.monotonic() > deadline:
                        k.fail(f"request {count} ({sig.name}) did not reach the program: {fake_log(log)}")
                    time.sleep(0.05)
            status = run.proc.wait(timeout=k.STOP_S)
            received = [line.split()[1] for line in fake_log(log) if line.startswith("signal ")]
            expected = [sig.name for sig, _ in sequence]
            if received != expected:
                k.fail(f"the program received {received} for the requests {expected}")
            if status != 3:
                k.fail(f"the run ended with {status}, not the program's 3")
            run.assert_nothing_left(display)
            told = " then ".join(f"{s.name} to the {'group' if g else 'pid'}" for s, g in sequence)
            print(f"{'opened with --listen 0.0.0.0' if opened else 'on loopback'}: {told}: received once "
                  "each; nothing left")
    check_stop_with_ion_beam_on(build)


def crop(screen, width, x, y, w, h):
    return b"".join(screen[((y + r) * width + x) * 3:((y + r) * width + x + w) * 3] for r in range(h))


def rows_changed(screen, before, width):
    """How many of the screen's rows differ from those of the screen before."""
    stride = width * 3
    return sum(screen[at:at + stride] != before[at:at + stride] for at in range(0, len(screen), stride))


def wait_for_screen(vnc, condition, what, bound=k.SETTLE_S):
    """The first screen that satisfies the condition, with what it gave."""
    deadline = time.monotonic() + bound
    while True:
        screen = vnc.screen()
        found = condition(screen)
        if found:
            return screen, found
        if time.monotonic() > deadline:
            fail_with_screen(vnc, screen, f"the screen never showed {what}")
        time.sleep(0.3)


def wait_until_steady(vnc, rect, unlike, what, hold_s=2.5, bound=k.START_S):
    """Waits until the screen's rectangle differs from `unlike` and has not
    changed for hold_s."""
    deadline = time.monotonic() + bound
    last, since = None, None
    while True:
        screen = vnc.screen()
        now = crop(screen, vnc.width, *rect)
        if now != last:
            last, since = now, time.monotonic()
        elif now != unlike and time.monotonic() - since >= hold_s:
            return screen
        if time.monotonic() > deadline:
            fail_with_screen(vnc, screen, f"the screen never showed {what}")
        time.sleep(0.2)


def fail_with_screen(vnc, screen, message):
    kept = os.path.join(tempfile.gettempdir(), f"kyr-serve-screen-{os.getpid()}.png")
    k.png_write(kept, vnc.width, vnc.height, screen)
    k.fail(f"{message} (the screen: {kept})")


def operation_log(root):
    for folder, _, files in os.walk(root):
        if "OperationLog.txt" in files:
            with open(os.path.join(folder, "OperationLog.txt"), encoding="utf-8", errors="replace") as f:
                return f.read()
    return ""


def check_stop_with_ion_beam_on(build):
    """The program itself, the ion beam switched on as an operator does it
    through a VNC viewer (Login, a password, Power ON, FIB Start), then one
    SIGINT to the run's process group, as a terminal's Ctrl-C: the program
    takes the exit's safe answer, the beam goes off in the ion source and the
    operation log says a stop signal turned it off, the run ends in order and
    leaves nothing."""
    pw, ph, picture, places = login_button_picture(build, tempfile.mkdtemp(prefix="kyr-button-"))
    with k.Run(build) as run:
        run.start()
        run.wait_for_door()
        display = run.display_number()
        with k.VncClient(run.vnc_port, run.password) as vnc:
            width = vnc.width
            start, where = wait_for_screen(vnc, lambda s: k.find_picture(s, width, vnc.height, picture, pw, ph),
                                           "the Login button")

            def place(name):
                x, y, w, h = places[name]
                return where[0] + x, where[1] + y, w, h

            def centre(rect):
                return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2

            power, beam = place("BtnPowerOn"), place("KyrBtnBeamOn")
            covered = crop(start, width, *power)
            vnc.click(where[0] + pw // 2, where[1] + ph // 2)
            # The password prompt is a window of its own over the screen.
            wait_for_screen(vnc, lambda s: rows_changed(s, start, width) > 150, "the password prompt")
            # An empty user table admits any password; the prompt's password
            # field has the focus and Enter is its OK.
            for c in "operator":
                vnc.key(ord(c))
            vnc.key(0xFF0D)
            # Logged in: the cover over the power and beam buttons is gone.
            shown, _ = wait_for_screen(vnc, lambda s: crop(s, width, *power) != covered,
                                       "the Power ON button after the login")
            up = crop(shown, width, *power)
            vnc.click(*centre(power))
            # Power ON blinks (a second lit, a fifth dark) while the supplies
            # come up behind a modal note, which takes every click: FIB Start
            # is pressed once the button has stood still, pressed, for longer
            # than a blink.
            wait_until_steady(vnc, power, up, "Power ON pressed and steady")
            vnc.click(*centre(beam))
            # The source comes up through its stages in some seconds.
            try:
                run.wait_for_text("ion beam ON")
            except AssertionError as e:
                fail_with_screen(vnc, vnc.screen(), f"{e} after FIB Start; it printed:\n{run.printed()[-2000:]}")
        on_at = len(run.printed())
        status = run.stop(signal.SIGINT, to_group=True)
        printed = run.printed()
        log = operation_log(run.root)
        if status != 0 or printed.count("stop signal") != 1:
            k.fail(f"one SIGINT to the process group with the ion beam on ended the run with {status}, the "
                   f"program saying {printed.count('stop signal')} stop signals:\n{printed[-3000:]}")
        if "ion beam OFF" not in printed[on_at:]:
            k.fail(f"the ion source did not report its beam off after the stop:\n{printed[on_at:]}")
        if "kyr: the program ends with the ion beam OFF and the electron beam OFF" not in printed:
            k.fail(f"the program did not end with both beams off:\n{printed[on_at:]}")
        if "Exit : the ion beam turned OFF by a stop signal" not in log or "Enforced Exit" in log:
            k.fail(f"the operation log does not say that a stop signal turned the ion beam off:\n{log[-2000:]}")
        run.assert_nothing_left(display)
    print("the ion beam on through VNC, then one SIGINT to the process group: the beam off in the source and "
          "in the operation log, an orderly end, nothing of the run left")


# ---- clients

def login_button_picture(build, folder):
    """The Login button's picture (width, height, RGB bytes) and the places
    of the Power ON and FIB Start buttons from its top-left corner:
    name -> (x, y, width, height)."""
    path = os.path.join(folder, "login-button.png")
    places_path = os.path.join(folder, "places.txt")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", KYR_ROOT=os.path.join(folder, "helper-root"), TMPDIR=folder)
    subprocess.run([os.path.join(build, "shell_startup_tests"), "--kyr-helper=login_button_picture", path,
                    places_path], env=env, check=True, timeout=k.START_S, stdout=subprocess.DEVNULL)
    with open(places_path) as f:
        places = {line.split()[0]: tuple(int(v) for v in line.split()[1:5]) for line in f if line.strip()}
    return (*k.png_read_rgb(path), places)


def set_password_at_terminal(run, master):
    """Answers the first run's two prompts as a user types, and returns
    what the terminal showed meanwhile."""
    shown = b""
    for prompt in ("VNC password (6 to 8 characters): ", "The same again: "):
        run.wait_for_text(prompt, bound=k.SETTLE_S)
        os.write(master, (run.password + "\n").encode())
        time.sleep(0.2)
    while select.select([master], [], [], 0.5)[0]:
        try:
            shown += os.read(master, 4096)
        except OSError:
            break
    return shown


def check_clients(build, keep):
    pw, ph, picture, _ = login_button_picture(build, tempfile.mkdtemp(prefix="kyr-button-"))
    with k.Run(build, make_password_file=False) as run:
        master, slave = pty.openpty()
        run.start(stdin=slave)
        os.close(slave)
        shown = set_password_at_terminal(run, master)
        pids = run.wait_for_door()
        display = run.display_number()
        printed = run.printed()
        # The first run kept the password, private, and showed it nowhere.
        with open(run.password_file, "rb") as f:
            if f.read() != k.vncpasswd_file_bytes(run.password):
                k.fail("the password file does not hold the password typed")
        modes = (stat.S_IMODE(os.stat(run.password_file).st_mode),
                 stat.S_IMODE(os.stat(os.path.dirname(run.password_file)).st_mode))
        if modes != (0o600, 0o700):
            k.fail(f"the password file and its folder have modes {oct(modes[0])}, {oct(modes[1])}, not 600, 700")
        if run.password in printed or run.password.encode() in shown:
            k.fail("the password was printed or echoed")
        if f"localhost::{run.vnc_port}" not in printed:
            k.fail("the run command did not print the VNC address")
        address = f"http://127.0.0.1:{run.web_port}/vnc.html"
        if address not in printed:
            k.fail("the run command did not print the web page's address")

        # Nothing of the run listens but on loopback.
        sockets = k.listening_sockets(pids)
        outside = [s for s in sockets if not k.is_loopback(s[1])]
        if outside:
            k.fail(f"the run listens beyond loopback: {outside}")
        for port in (run.vnc_port, run.web_port):
            if not any(s[2] == port for s in sockets):
                k.fail(f"nothing of the run listens on port {port}: {sockets}")

        # A VNC client with the password: the Login button, then the lamp's
        # pixel in both channel orders. The lamp turns blue at the start-up
        # screen's first status tick after the door opened.
        deadline = time.monotonic() + k.SETTLE_S
        with k.VncClient(run.vnc_port, run.password) as vnc:
            if (vnc.width, vnc.height) != (2560, 1440):
                k.fail(f"the screen served is {vnc.width} x {vnc.height}, not the default 2560 x 1440")
            while True:
                screen = vnc.screen()
                where = k.find_picture(screen, vnc.width, vnc.height, picture, pw, ph)
                lamp = where and (where[0] + LAMP_DX, where[1] + LAMP_DY)
                if (lamp and k.pixel(screen, vnc.width, *lamp) == LAMP_BLUE) or time.monotonic() > deadline:
                    break
                time.sleep(0.5)
            if keep:
                os.makedirs(keep, exist_ok=True)
                k.png_write(os.path.join(keep, "screen.png"), vnc.width, vnc.height, screen)
            if where is None:
                kept = os.path.join(build, "serve-vnc-screen.png")
                k.png_write(kept, vnc.width, vnc.height, screen)
                k.fail(f"the Login button is not on the screen served (the screen: {kept})")
            for name, shifts in CHANNEL_ORDERS.items():
                seen = k.pixel(vnc.screen(*shifts), vnc.width, *lamp)
                if seen != LAMP_BLUE:
                    k.fail(f"asked for {name}, the gate valve lamp at {lamp} shows {seen}, not blue {LAMP_BLUE}")
        print(f"VNC: the Login button at {where}, the gate valve lamp at {lamp} blue in both channel orders")
        try:
            k.VncClient(run.vnc_port, "wrong-pw").screen()
            k.fail("a VNC client with a wrong password was let in")
        except k.VncRefused:
            pass

        # The web page: noVNC's, on loopback; Chromium logs in with the
        # password typed into the page's prompt and reads the same pixel from
        # the page's canvas.
        with urllib.request.urlopen(address, timeout=30) as r:
            if r.status != 200 or b"noVNC" not in r.read():
                k.fail("the web page is not noVNC's")
        browser = k.Chromium(f"{address}?resize=off", run.work, 2560, 1440)
        try:
            # noVNC asks for Tight encoding with a JPEG quality level (6, its
            # default; the page offers 0 to 9, none of them lossless), and
            # TigerVNC then sends many-coloured areas as JPEG, whose colour
            # conversion moves a channel by a step or two (pure blue arrives
            # as 0, 0, 254) until a lossless refresh, which it sends only as
            # its estimate of the bandwidth allows. A client that sends no
            # quality level gets Tight without JPEG, which is lossless: the
            # page is told to leave the quality level out of the encodings
            # it asks for, then connects.
            browser.wait_for("document.readyState === 'complete' && !!document.getElementById('noVNC_connect_button')",
                             "noVNC's page")
            browser.evaluate(
                "(async () => { const base = new URL('.', location.href);"
                " const { default: RFB } = await import(new URL('core/rfb.js', base).href);"
                " const { encodings } = await import(new URL('core/encodings.js', base).href);"
                " const send = RFB.messages.clientEncodings;"
                " RFB.messages.clientEncodings = (sock, asked) => send(sock, asked.filter("
                "   e => e < encodings.pseudoEncodingQualityLevel0 || e > encodings.pseudoEncodingQualityLevel9));"
                " return true; })()")
            browser.evaluate("document.getElementById('noVNC_connect_button').click()")
            browser.wait_for("(() => { const d = document.getElementById('noVNC_credentials_dlg');"
                             " return !!d && d.classList.contains('noVNC_open'); })()", "the password prompt")
            # Typed into the focused field; on a busy machine the focus may
            # come late, so what the field holds is checked before OK.
            typed = f"document.getElementById('noVNC_password_input').value === {run.password!r}"
            deadline = time.monotonic() + k.SETTLE_S
            while not browser.evaluate(typed):
                if time.monotonic() > deadline:
                    k.fail("the password could not be typed into noVNC's prompt")
                browser.evaluate("(() => { const f = document.getElementById('noVNC_password_input');"
                                 " f.value = ''; f.focus(); })()")
                browser.call("Input.insertText", text=run.password)
            browser.evaluate("document.getElementById('noVNC_credentials_button').click()")
            # Exactly its true value; red and blue swapped would show 255, 0, 0.
            read = ("(() => { const c = document.querySelector('#noVNC_container canvas');"
                    f" if (!c || c.width <= {lamp[0]} || c.height <= {lamp[1]}) return null;"
                    f" return [...c.getContext('2d').getImageData({lamp[0]}, {lamp[1]}, 1, 1).data]; }})()")
            exact = " && ".join(f"p[{i}] === {v}" for i, v in enumerate(LAMP_BLUE))
            try:
                browser.wait_for(f"(p => !!p && {exact})({read})", f"the gate valve lamp blue {LAMP_BLUE} at {lamp}",
                                 bound=k.START_S)
            except AssertionError as e:
                status = browser.evaluate("document.getElementById('noVNC_status').textContent")
                k.fail(f"{e}; it shows {browser.evaluate(read)}, noVNC's status {status!r}")
            web_pixel = tuple(browser.evaluate(read)[:3])
            if keep:
                with open(os.path.join(keep, "web-page.png"), "wb") as f:
                    f.write(browser.screenshot())
        finally:
            browser.close()
        print(f"web page: logged in with the password; the gate valve lamp at {lamp} shows {web_pixel}")

        # One Ctrl-C to the run's process group: one request, an orderly end.
        status = run.stop(signal.SIGINT, to_group=True)
        os.close(master)
        printed = run.printed()
        if status != 0 or printed.count("stop signal") != 1:
            k.fail(f"one SIGINT to the process group ended the run with {status}, the program saying "
                   f"{printed.count('stop signal')} stop signals")
        run.assert_nothing_left(display)
        print("one SIGINT to the process group: an orderly end, nothing of the run left")


def main():
    what, build = sys.argv[1], os.path.abspath(sys.argv[2])
    keep = sys.argv[sys.argv.index("--keep") + 1] if "--keep" in sys.argv else None
    if what == "options":
        check_options(build)
    elif what == "signals":
        check_signals(build)
    elif what == "clients":
        check_clients(build, keep)
    else:
        k.fail(f"no such check: {what}")


if __name__ == "__main__":
    main()
