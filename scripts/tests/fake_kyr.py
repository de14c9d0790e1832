#!/usr/bin/env python3
"""Stands in for the program in the tests of the run command's own work
(options, signals): it writes to $FAKE_KYR_LOG how it was started, and each
stop signal it receives, one line each, says its login door is open, and ends
at the second stop signal with status 3, as a forced end would. With
--end-at-once it ends at once with status 0."""

import os
import signal
import sys
import time

log = open(os.environ["FAKE_KYR_LOG"], "a", buffering=1)
log.write("started " + " ".join(f"{k}={os.environ.get(k, '')}" for k in ("DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"))
          + f" session={os.getsid(0)} pid={os.getpid()} args={' '.join(sys.argv[1:])}\n")
if "--end-at-once" in sys.argv:
    sys.exit(0)
received = []


def on_stop(sig, _frame):
    received.append(sig)
    log.write(f"signal {signal.Signals(sig).name}\n")
    if len(received) >= 2:
        sys.exit(3)


for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    signal.signal(s, on_stop)
print("kyr: login door open", flush=True)
while True:
    time.sleep(0.05)
