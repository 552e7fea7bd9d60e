"""A private session for one test run: its own home and runtime directories, a folder for the logs
of what it starts, and the clean environment a desktop session would give a program. Nothing is
shared with the user's session; the folders go at exit or on a terminating signal."""

import os
import shutil
import tempfile

from . import procs


class RigError(RuntimeError):
    pass


class Session:
    def __init__(self, prefix="blatherby-rig-"):
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.home = os.path.join(self.dir, "home")
        self.runtime = os.path.join(self.dir, "run")
        self.logs = os.path.join(self.dir, "logs")
        os.makedirs(self.home)
        os.makedirs(self.runtime, mode=0o700)
        os.chmod(self.runtime, 0o700)
        os.makedirs(self.logs)
        procs.on_exit(self.remove)

    def env(self, **extra):
        """A clean environment: only what a desktop session would give a program."""
        e = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            # Without them GL drivers and desktop daemons fall back to the account's own home,
            # which is not this HOME.
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        }
        e.update(extra)
        return e

    def log(self, name):
        return os.path.join(self.logs, name + ".log")

    def keep_logs(self, dest):
        os.makedirs(dest, exist_ok=True)
        for f in os.listdir(self.logs):
            shutil.copy(os.path.join(self.logs, f), dest)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)
