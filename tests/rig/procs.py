"""Child processes of the rig: each in its own process group, all of them stopped by id whatever
ends the test process (normal exit, exception, SIGINT/SIGTERM, or the test process being killed)."""

import atexit
import ctypes
import os
import signal
import subprocess
import threading
import time

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1

_live = []
_lock = threading.Lock()
_cleanups = []


def _child_setup():
    # If the test process is killed outright (ctest's timeout), its children go with it.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def spawn(argv, env, log_path=None, **kwargs):
    """Starts argv in a new session; output goes to log_path unless the caller redirects it."""
    log = open(log_path, "ab") if log_path else subprocess.DEVNULL
    kwargs.setdefault("stdout", log)
    kwargs.setdefault("stderr", log)
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    try:
        p = subprocess.Popen(
            argv, env=env, start_new_session=True, preexec_fn=_child_setup, **kwargs
        )
    finally:
        if log_path:
            log.close()
    with _lock:
        _live.append(p)
    return p


def stop(p, grace=2.0, sig=signal.SIGTERM):
    """Ends p's process group: sig first, SIGKILL after grace seconds. Returns p's exit status."""
    if p is None:
        return None
    if p.poll() is None:
        _signal_group(p, sig)
        # A stopped process (a sound server the test froze) acts on sig only once it runs again.
        _signal_group(p, signal.SIGCONT)
        try:
            p.wait(grace)
        except subprocess.TimeoutExpired:
            _signal_group(p, signal.SIGKILL)
            p.wait()
    else:
        # The leader is gone; helpers it left in its group may not be.
        _signal_group(p, signal.SIGKILL)
    with _lock:
        if p in _live:
            _live.remove(p)
    return p.returncode


def _signal_group(p, sig):
    try:
        os.killpg(p.pid, sig)
    except (ProcessLookupError, PermissionError):
        pass


def stop_all():
    with _lock:
        procs = list(reversed(_live))
    for p in procs:
        stop(p, grace=1.0)


def on_exit(fn):
    """Runs fn once the processes are stopped, at exit or on a terminating signal."""
    _cleanups.append(fn)


def _finish():
    stop_all()
    while _cleanups:
        try:
            _cleanups.pop()()
        except Exception:  # one failed clean-up must not keep the others from running
            pass


def wait_until(predicate, timeout, interval=0.01, what=None):
    """Polls predicate until it returns a true value, which is returned; None on time-out."""
    deadline = time.monotonic() + timeout
    while True:
        v = predicate()
        if v:
            return v
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def _on_signal(signum, _frame):
    _finish()
    signal.signal(signum, signal.SIG_DFL)
    os.kill(os.getpid(), signum)


atexit.register(_finish)
if threading.current_thread() is threading.main_thread():
    for _s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(_s, _on_signal)
