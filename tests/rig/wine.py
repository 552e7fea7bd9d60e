"""Windows programs under Wine: the test run's private prefix (made once for the run, used by one
test at a time)."""

import contextlib
import os
import shutil
import subprocess
import time


class Prefix:
    """One Wine prefix: its environment, its making, its server and its removal."""

    def __init__(self, path, wine64):
        self.path = os.path.abspath(path)
        self.wine64 = wine64
        self.wineserver = os.path.join(os.path.dirname(wine64), "wineserver")

    def env(self, base=None):
        e = dict(os.environ if base is None else base)
        e.update(
            WINEPREFIX=self.path,
            # Wine's debug channels for a look into a failed scenario (its log is kept), e.g.
            # BLATHERBY_WINEDEBUG=+menu,+event.
            WINEDEBUG=os.environ.get("BLATHERBY_WINEDEBUG", "-all"),
            # No Mono or Gecko: nothing needs them, and asking for them opens a dialog.
            WINEDLLOVERRIDES="mscoree,mshtml=",
        )
        return e

    def _quiet_env(self):
        e = self.env()
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            e.pop(name, None)
        return e

    def make(self):
        """Makes the prefix afresh (wineboot --init) and waits for its server to end; returns the
        seconds it took."""
        t0 = time.monotonic()
        self.remove()
        self._quiet([self.wine64, "wineboot", "--init"], timeout=120)
        self.stop_server()
        return time.monotonic() - t0

    def _quiet(self, argv, timeout=60):
        subprocess.run(
            argv,
            env=self._quiet_env(),
            check=True,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            timeout=timeout,
        )

    def run(self, argv, timeout=60):
        """Runs a console program of the prefix's and returns what it printed."""
        r = subprocess.run(
            [self.wine64, *argv],
            env=self._quiet_env(),
            check=True,
            capture_output=True,
            text=True,
            timeout=timeout,
        )
        return r.stdout

    def call(self, argv, timeout=120):
        """Runs a program of the prefix's with this process's output; returns its status."""
        return subprocess.run(
            [self.wine64, *argv], env=self._quiet_env(), timeout=timeout
        ).returncode

    @contextlib.contextmanager
    def server(self):
        """A server kept for the programs run inside: each then starts in a fraction of a second,
        not the two that a server's start takes. Ended, with what it runs, on the way out."""
        subprocess.run(
            [self.wineserver, "-p"],
            env=self._quiet_env(),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            timeout=30,
        )
        try:
            yield
        finally:
            self.stop_server()

    def stop_server(self, env=None):
        """Ends the prefix's server and every process still attached to it, and waits for that:
        the next program gets a server and a desktop process of its own."""
        e = self.env(env)
        for flag in ("-k", "-w"):
            subprocess.run(
                [self.wineserver, flag],
                env=e,
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
                timeout=30,
            )

    def remove(self):
        if os.path.isdir(self.path):
            self.stop_server()
            shutil.rmtree(self.path, ignore_errors=True)
