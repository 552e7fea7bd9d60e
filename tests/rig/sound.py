"""The private sound server of a session: one mono null sink at RATE, made the default, whose
monitor the recorder hears. Every kind of server is reached over the PulseAudio protocol on a
socket in the session's own runtime directory (PULSE_SERVER names it), and is driven with the
same clients (pactl, parec, paplay); a kind only says how the server starts."""

import os
import shutil
import subprocess

from . import procs
from .audio import RATE, Recorder
from .session import RigError

SINK = "rig_sink"

# No client of the rig spawns a server of its own (libpulse would for a user whose setting says
# autospawn, and the spawned daemon would outlive the test), and a client that falls back to ALSA
# finds a default device that plays nowhere rather than the machine's sound card.
_CLIENT_CONF = "autospawn = no\n"
ALSA_NOWHERE = "pcm.!default { type null }\n"
# A default device that does not open: a machine with no sound card.
ALSA_MISSING = "pcm.!default { type hw card 31 }\n"
# A default device that plays on the sound server (the one PULSE_SERVER names), as Debian's
# pulse.conf makes it while a server runs: ALSA's pulse plugin.
ALSA_TO_SERVER = "pcm.!default { type pulse }\n"


def alsa_to_file(path):
    """An ALSA configuration whose default device writes what it plays to path, as a WAVE file in
    the format it was given (a null device under it keeps no time)."""
    return f'pcm.!default {{ type file slave.pcm {{ type null }} file "{path}" format "wav" }}\n'


def write_config(session, name, text):
    path = os.path.join(session.dir, name)
    with open(path, "w") as f:
        f.write(text)
    return path


class SoundServer:
    kind = None
    # The programs the rig runs against every kind, and those the kind itself needs.
    clients = ("pactl", "parec", "paplay")
    programs = ()
    # The finest recorder latency (ms) at which the server keeps time on a busy machine.
    fine_latency_ms = 1
    # How much of a clip (ms) may come out of step through the server's own scheduling on a
    # loaded machine, as it does for every client: a cut or a gap of the player's is longer.
    slip_ms = 10

    def __init__(self, session):
        self.session = session
        self.socket = os.path.join(session.runtime, "pa.sock")
        self.log_path = session.log(self.kind)
        self.proc = None
        self._isolation = {
            "PULSE_CLIENTCONFIG": write_config(session, "pulse-client.conf", _CLIENT_CONF),
            "ALSA_CONFIG_PATH": write_config(session, "alsa-nowhere.conf", ALSA_NOWHERE),
        }

    @classmethod
    def missing_tools(cls):
        return [t for t in cls.programs + cls.clients if shutil.which(t) is None]

    def _launch(self, env):
        """Starts the server in env and returns its process; it need not answer yet."""
        raise NotImplementedError

    def isolation(self):
        """What keeps a client from any sound output but the rig's: no autospawn, ALSA nowhere."""
        return dict(self._isolation)

    def address(self):
        """Where a client finds this server (and nothing else)."""
        return {"PULSE_SERVER": "unix:" + self.socket, **self._isolation}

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
        self._make_sink()
        tried = []

        # The session manager, where there is one, is who makes the default what it is; until
        # WirePlumber has made its metadata, pipewire-pulse answers "Not supported".
        def default():
            r = self._pactl("set-default-sink", SINK)
            if r.returncode != 0:
                tried[:] = [r.stderr.strip()]
                return False
            return f"Default Sink: {SINK}" in self.pactl("info")

        if not procs.wait_until(default, timeout, interval=0.02):
            why = f" (set-default-sink: {tried[0]})" if tried else ""
            raise RigError(f"{SINK} did not become the default sink in {timeout} s{why}")

    def _make_sink(self):
        """Makes the null sink if the server did not make it as it started."""

    def signal(self, sig):
        """Signals the process that answers the clients (the one a test stops or kills)."""
        self.proc.send_signal(sig)

    def signal_graph(self, sig):
        """Signals the process that plays the streams: the server itself, but for PipeWire."""
        self.signal(sig)

    def stop(self):
        procs.stop(self.proc)
        self.proc = None

    def logs(self):
        """The server's logs, for a failed test to show."""
        return [self.log_path]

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

    def streaming(self):
        """Whether any client has a stream playing into the server."""
        return self.pactl("list", "short", "sink-inputs").strip() != ""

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


# PipeWire's graph runs at one rate; the sink's is the rig's, so nothing resamples the recording.
_PIPEWIRE_CONF = f"""\
context.properties = {{
    default.clock.rate = {RATE}
    default.clock.allowed-rates = [ {RATE} ]
}}
"""


class PipeWire(SoundServer):
    """pipewire, WirePlumber and pipewire-pulse, as a desktop runs them, on a session bus of their
    own. The PulseAudio service's socket is where it puts it: RUNTIME/pulse/native."""

    kind = "pipewire"
    programs = ("dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse")
    # The recorder's latency sets the graph's period: at 1 ms a loaded machine misses cycles and
    # every stream, paplay's as well, slips by a period now and then.
    fine_latency_ms = 10
    # A loaded machine's graph now and then misses a couple of its 10 ms cycles, paplay's
    # streams as much as ours.
    slip_ms = 30

    def __init__(self, session):
        super().__init__(session)
        self.socket = os.path.join(session.runtime, "pulse", "native")
        self._helpers = []  # the bus, pipewire and WirePlumber, in starting order
        self._graph = None  # pipewire, which runs the graph; pipewire-pulse only answers

    def _spawn(self, name, argv, env, **kwargs):
        p = procs.spawn(argv, env, self.session.log(name), **kwargs)
        self._helpers.append(p)
        return p

    def _launch(self, env):
        conf = os.path.join(self.session.home, ".config", "pipewire", "pipewire.conf.d")
        os.makedirs(conf, exist_ok=True)
        with open(os.path.join(conf, "rig.conf"), "w") as f:
            f.write(_PIPEWIRE_CONF)
        bus = self._spawn(
            "dbus",
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            env,
            stdout=subprocess.PIPE,
        )
        address = bus.stdout.readline().decode().strip()
        bus.stdout.close()
        if not address:
            raise RigError(f"dbus-daemon gave no address (log: {self.session.log('dbus')})")
        env = dict(env, DBUS_SESSION_BUS_ADDRESS=address)
        daemon = self._graph = self._spawn("pipewire", ["pipewire"], env)
        core = os.path.join(self.session.runtime, "pipewire-0")
        if not procs.wait_until(lambda: os.path.exists(core) or daemon.poll() is not None, 10):
            raise RigError(f"pipewire made no socket (log: {self.session.log('pipewire')})")
        self._spawn("wireplumber", ["wireplumber"], env)
        return procs.spawn(["pipewire-pulse"], env, self.log_path)

    def _make_sink(self):
        self.pactl(
            "load-module",
            "module-null-sink",
            f"sink_name={SINK}",
            f"rate={RATE}",
            "channels=1",
            "channel_map=mono",
        )

    def signal_graph(self, sig):
        self._graph.send_signal(sig)

    def stop(self):
        super().stop()
        for p in reversed(self._helpers):
            procs.stop(p)
        self._helpers = []
        self._graph = None

    def logs(self):
        return [self.log_path] + [self.session.log(n) for n in ("pipewire", "wireplumber")]


KINDS = {k.kind: k for k in (PulseAudio, PipeWire)}


def sound_server(kind, session):
    """A server of that kind (one of KINDS) for the session, not started yet."""
    if kind not in KINDS:
        raise RigError(f"no sound server kind {kind!r}; the rig has {', '.join(KINDS)}")
    return KINDS[kind](session)
