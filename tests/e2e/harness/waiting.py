"""Waiting for helpers: deadlines, port files, start-up lines on a pipe, and the process table."""

import ctypes
import os
import select
import signal
import time


def proc_table():
    """pid -> (ppid, session id, state, name) of every process on the machine."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode(errors="replace")
        except OSError:
            continue
        # pid (name) state ppid pgrp session ...: the name may hold spaces and parentheses
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        table[int(entry)] = (int(fields[1]), int(fields[3]), fields[0], name)
    return table


def read_port_file(path):
    """The port a fixture wrote into `path` (--port-file), or 0 while there is none yet."""
    try:
        with open(path, encoding="ascii") as f:
            return int(f.read().strip() or 0)
    except (OSError, ValueError):
        return 0


def wait_until(fn, timeout, what):
    """Calls fn() until it answers something truthy, and answers that; fails at the deadline."""
    deadline = time.monotonic() + timeout
    delay = 0.02
    while True:
        value = fn()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(delay)
        delay = min(delay * 2, 0.25)


def die_with_parent():
    """In a child before exec: ends it when the harness dies without tearing down (a killed test)."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def read_line_from_fd(fd, timeout):
    """One line from a pipe, within the deadline (used for -displayfd and --print-address)."""
    deadline = time.monotonic() + timeout
    data = b""
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("timed out reading a start-up line")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 256)
            if not chunk:
                break
            data += chunk
    return data.decode().strip()
