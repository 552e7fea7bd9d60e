"""The private sound server of a session: one mono null sink at RATE, made the default, whose
monitor the recorder hears. Every kind of server is reached over the PulseAudio protocol on a
socket of its own, where no client looks unless it is told (PULSE_SERVER), and is driven with the
same clients (pactl, parec, paplay); a kind only says how the server starts."""

import os
import shutil
import subprocess

from . import procs
from .audio import RATE, Recorder
from .session import RigError

SINK = "rig_sink"


class SoundServer:
    kind = None
    # The programs the rig runs against every kind, and those the kind itself needs.
    clients = ("pactl", "parec", "paplay")
    programs = ()

    def __init__(self, session):
        self.session = session
        self.socket = os.path.join(session.runtime, "pa.sock")
        self.log_path = session.log(self.kind)
        self.proc = None

    @classmethod
    def missing_tools(cls):
        return [t for t in cls.programs + cls.clients if shutil.which(t) is None]

    def _launch(self, env):
        """Starts the server in env and returns its process; it need not answer yet."""
        raise NotImplementedError

    def address(self):
        return {"PULSE_SERVER": "unix:" + self.socket}

    def client_env(self, **extra):
        return self.session.env(**self.address(), **extra)

    def start(self):
        """Starts the server; wait_ready() waits for it, so other things can start meanwhile."""
        env = self.session.env()
        env.pop("PULSE_SERVER", None)
        # The sound server has no business on the desktop's bus: it is the program's and the
        # tray's.
        env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        self.proc = self._launch(env)
        return self

    def wait_ready(self, timeout=15):
        def ready():
            if self.proc.poll() is not None:
                raise RigError(
                    f"{self.kind} exited with {self.proc.returncode} (log: {self.log_path})"
                )
            return os.path.exists(self.socket) and self._pactl("info").returncode == 0

        if not procs.wait_until(ready, timeout, interval=0.02):
            raise RigError(
                f"{self.kind} did not answer pactl info in {timeout} s (log: {self.log_path})"
            )
        self.pactl("set-default-sink", SINK)

    def signal(self, sig):
        self.proc.send_signal(sig)

    def stop(self):
        procs.stop(self.proc)
        self.proc = None

    # --- clients ---------------------------------------------------------------------------

    def _pactl(self, *args):
        return subprocess.run(
            ["pactl", *args], env=self.client_env(), capture_output=True, text=True, timeout=10
        )

    def pactl(self, *args):
        r = self._pactl(*args)
        if r.returncode != 0:
            raise RigError(f"pactl {' '.join(args)} failed: {r.stderr.strip()}")
        return r.stdout

    def sink_latency_ms(self):
        """The null sink's current latency: about 2 s while idle, a little over the recorder's
        own latency with the recorder attached."""
        in_sink = False
        for line in self.pactl("list", "sinks").splitlines():
            s = line.strip()
            if s.startswith("Name:"):
                in_sink = s.split(None, 1)[1] == SINK
            elif in_sink and s.startswith("Latency:"):
                return int(s.split()[1]) / 1000.0
        return None

    def record(self, latency_ms=10):
        """A recorder on the sink's monitor, to start before anything plays. Its latency is how
        finely the recording's clock can be read: 10 ms tells clips apart, 1 ms times them."""
        rec = Recorder(
            procs.spawn(
                [
                    "parec",
                    "-d",
                    SINK + ".monitor",
                    f"--latency-msec={latency_ms}",
                    "--format=s16le",
                    f"--rate={RATE}",
                    "--channels=1",
                    "--raw",
                ],
                self.client_env(),
                self.session.log("parec"),
                stdout=subprocess.PIPE,
            ),
            RATE,
        )
        try:
            # The idle sink has rendered ~2 s ahead; suspending and resuming it drops that
            # backlog so the recorder's latency holds at once instead of after the backlog.
            def attached():
                return self.pactl("list", "short", "source-outputs").strip()

            if procs.wait_until(attached, 5, interval=0.005):
                self.pactl("suspend-sink", SINK, "1")
                self.pactl("suspend-sink", SINK, "0")

            def low():
                lat = self.sink_latency_ms()
                return lat is not None and lat < 50

            if not procs.wait_until(low, 10, interval=0.02):
                raise RigError(
                    f"the sink's latency stayed at {self.sink_latency_ms()} ms "
                    "(expected < 50 ms with the recorder attached)"
                )
        except BaseException:
            rec.close()
            raise
        return rec


class PulseAudio(SoundServer):
    kind = "pulseaudio"
    programs = ("pulseaudio",)

    def _launch(self, env):
        return procs.spawn(
            [
                "pulseaudio",
                "--daemonize=no",
                "-n",
                "--exit-idle-time=-1",
                "--use-pid-file=no",
                "--disable-shm=yes",
                "--log-level=warning",
                "--log-target=stderr",
                f"--load=module-native-protocol-unix auth-anonymous=1 socket={self.socket}",
                f"--load=module-null-sink sink_name={SINK} rate={RATE} channels=1",
                "--load=module-always-sink",
            ],
            env,
            self.log_path,
        )


KINDS = {k.kind: k for k in (PulseAudio,)}


def sound_server(kind, session):
    """A server of that kind (one of KINDS) for the session, not started yet."""
    if kind not in KINDS:
        raise RigError(f"no sound server kind {kind!r}; the rig has {', '.join(KINDS)}")
    return KINDS[kind](session)
