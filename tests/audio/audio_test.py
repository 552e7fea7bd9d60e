"""The player on a real sound server: a private server with a null sink, its monitor recorded
while a clip of each of the five formats plays through PlaySoundA, each several times (a fault at
a clip's end came and went); then a server stopped before a clip, and one whose graph stops in
the middle of one, each continued again; a server stopped and one killed in the middle of a
clip; then no server at all, where ALSA's default device plays the clip, or where nothing does.

    PYTHONPATH=tests audio_test.py --bin BUILD/audio [--resources DIR] [--sound-server KIND]
        [--repeat N]
    (exit 77: the sound server or its clients are not installed)
"""

import os
import select
import signal
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

from rig import procs
from rig.audio import best_lag, read_wave
from rig.latency import TAIL, analyse, arguments, clips, parse_player
from rig.session import Session
from rig.sound import (
    ALSA_MISSING,
    ALSA_TO_SERVER,
    KINDS,
    alsa_to_file,
    sound_server,
    write_config,
)

# What the stream tells the server about itself (src/app_id.h; the role in pulse_audio_out.cpp).
STREAM_PROPERTIES = {
    "application.name": "Blatherby",
    "application.id": "org.blatherby.Blatherby",
    "application.icon_name": "org.blatherby.Blatherby",
    "media.role": "game",
}

# The player gives a server up after a second with no sign of it (no answer, or a play position
# that stands still), which it looks for at pings a tenth of a second apart.
ONE_WAIT_MS = 1250
# A clip that waits for nothing: the server is not tried.
AT_ONCE_MS = 100
# How long after a clip found the server stuck it is tried again (StallMemory's first retry).
RETRY_S = 2.0

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


class Lines:
    """A child's stdout read line by line with a timeout."""

    def __init__(self, proc):
        self.proc, self.buf, self.lines = proc, b"", []

    def next(self, timeout):
        deadline = time.monotonic() + timeout
        while not self.lines:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 4096)
                if not chunk:
                    return None
                self.buf += chunk
                *done, self.buf = self.buf.split(b"\n")
                self.lines += [d.decode() for d in done]
        return self.lines.pop(0)

    def until(self, word, timeout):
        deadline = time.monotonic() + timeout
        while True:
            line = self.next(max(0.0, deadline - time.monotonic()))
            if line is None or line.split()[0] == word:
                return line


def player(bin_dir, env, *args, **kwargs):
    return procs.spawn(
        [str(Path(bin_dir) / "blr_audio_play"), *args],
        env,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        **kwargs,
    )


def our_client_present(server):
    return 'application.name = "Blatherby"' in server.pactl("list", "clients")


def properties(text):
    """The `key = "value"` properties of pactl's listing."""
    out = {}
    for line in text.splitlines():
        key, eq, value = line.strip().partition(" = ")
        if eq and value.startswith('"'):
            out[key] = value.strip('"')
    return out


def formats_play_whole_and_on_time(server, bin_dir, chosen, repeat):
    # The finest recorder clock the server keeps: the checks below are of a few milliseconds.
    rec = server.record(latency_ms=server.fine_latency_ms)
    p = player(
        bin_dir,
        server.client_env(),
        "--gap-ms",
        "400",
        "--hold-ms",
        "800",
        "--repeat",
        str(repeat),
        *[c.name for c in chosen],
    )
    out = Lines(p)
    lines = []
    while True:
        line = out.next(30)
        if line is None or line.startswith("idle"):
            break
        lines.append(line)
    check(line is not None, "the player came to the end of its clips")
    if line is not None:
        # Between clips nothing of ours is left on the server.
        check(not our_client_present(server), "no connection while no clip plays")
        check(not server.streaming(), "no stream while no clip plays")
    _, err = p.communicate(timeout=10)
    check(err == b"", f"nothing on stderr ({err[:200]!r})")
    time.sleep(0.3)  # the tail reaches the recorder
    rec.close()

    done = parse_player("\n".join(lines))
    check(len(done) == len(chosen) * repeat, f"{len(chosen)} clips played {repeat} times")
    print(
        f"{'clip':<10} {'format':>12} {'secs':>6} {'corr':>6} {'start ms':>9} "
        f"{'ret-end ms':>10} {'len err ms':>10} {'drift ms':>8} {'slip ms':>7} {'lost ms':>7} "
        f"{'rec lost':>8} {'stall ms':>8} {'wrong ms':>8} {'tail':>6}"
    )
    for clip, (name, ok, call_ns, return_ns) in zip(chosen * repeat, done):
        h = analyse(rec, clip, call_ns, return_ns)
        print(
            f"{name:<10} {f'{clip.rate} Hz {clip.bits}b':>12} {clip.seconds:6.3f} "
            f"{h.correlation:6.3f} {h.start_latency_ms:9.1f} {h.return_after_end_ms:10.1f} "
            f"{h.length_err_ms:10.1f} {h.drift_ms:8.2f} {h.slip_ms:7.1f} {h.lost_ms:7.1f} "
            f"{h.dropped_ms:8.1f} {h.stalled_ms:8.1f} {h.mismatch_ms:8.0f} {h.tail_peak:6.3f}",
            flush=True,
        )
        heard_as_it_is(server, clip, ok, h)


def heard_as_it_is(server, clip, ok, h, what=None, timed=True):
    """The checks of one play that should have been heard whole: h is its analysis. Untimed, the
    start is not held against the call (the recording's clock cannot place it)."""
    name = f"{what}: {clip.name}" if what else clip.name
    check(ok, f"{name}: PlaySoundA returned true")
    # The server's missed cycles delay the rest of a clip by a period each, as they do
    # paplay's; a gap of the player's is longer, and nothing may be skipped.
    check(
        h.slip_ms <= server.slip_ms,
        f"{name}: came out late by {server.slip_ms} ms at most (the server's missed cycles)",
    )
    check(h.lost_ms == 0, f"{name}: nothing of it skipped")
    # A gap, or a stretch of the wrong samples, inside the clip.
    check(
        h.mismatch_ms <= server.slip_ms,
        f"{name}: every 10 ms of the clip heard as it is (out of step {server.slip_ms} ms "
        "at most)",
    )
    # The sink is silent after the last sample: no click as the stream ends.
    check(h.tail_peak < 0.05, f"{name}: silence for {TAIL * 1000:.0f} ms after the end")
    check(h.correlation > 0.9, f"{name}: the recording matches the clip (corr > 0.9)")
    check(abs(h.length_err_ms) <= 25, f"{name}: heard as long as the clip (within 25 ms)")
    check(abs(h.drift_ms) <= 2, f"{name}: at its own rate (drift within 2 ms)")
    # The return waits for the server's word that the clip drained: a stall of the server's
    # after the last sample, which the recording shows, is not the player's.
    check(
        -5 <= h.return_after_end_ms and h.return_after_end_ms - h.stalled_ms <= 50,
        f"{name}: returned within 50 ms after the last sample, not before it",
    )
    # The recording's clock runs up to a sink period early (the null sink renders ahead).
    # The bound only catches a stall: a loaded machine's PipeWire graph takes over 100 ms
    # now and then, and the latency itself is measured by bench_audio.
    if timed:
        check(-10 <= h.start_latency_ms < 250, f"{name}: heard within 250 ms of the call")


def stuck_then_continued(server, bin_dir, first, then, part):
    """A server stopped (SIGSTOP) before a clip (part "server": the process that answers the
    clients), or its graph stopped in the middle of one (part "graph": the process that plays the
    streams, PipeWire's own; PulseAudio's is the server). ALSA's default device is the same server,
    as a desktop has it, so reaching for it waits as long as the server lets it (libpulse's 30 s).
    The clip is given up within a second, the next is not held up at all; once the server goes on,
    a clip played when it is tried again is heard whole."""
    what = f"{part} stopped" + (" before the clip" if part == "server" else " mid-clip")
    stop = server.signal if part == "server" else server.signal_graph
    to_server = write_config(server.session, "alsa-to-server.conf", ALSA_TO_SERVER)
    env = dict(server.client_env(), ALSA_CONFIG_PATH=to_server)
    if part == "server":
        stop(signal.SIGSTOP)
    p = player(
        bin_dir,
        env,
        "--gap-ms",
        "0",
        "--wait-after",
        "2",
        first.name,
        then.name,
        then.name,
        stdin=subprocess.PIPE,
    )
    out = Lines(p)
    try:
        check(out.until("call", 5) is not None, f"{what}: the player started")
        stopped_at = 0
        if part == "graph":
            time.sleep(0.4)
            stopped_at = time.monotonic_ns()
            stop(signal.SIGSTOP)
        plays = [out.until("done", 40), out.until("done", 40)]
        waiting = out.until("waiting", 5)
    finally:
        stop(signal.SIGCONT)
    check(waiting is not None, f"{what}: the first two clips returned")
    if waiting is None:
        p.communicate(timeout=10)
        return
    (_, first_ok, call_ns, first_ns), (_, then_ok, then_call, then_ns) = parse_player(
        "\n".join(plays)
    )
    held_ms = (first_ns - max(call_ns, stopped_at)) / 1e6
    then_ms = (then_ns - then_call) / 1e6
    print(f"{what}: the clip returned {held_ms:.0f} ms later, the next after {then_ms:.1f} ms")
    check(not first_ok, f"{what}: PlaySoundA returned false")
    check(held_ms < ONE_WAIT_MS, f"{what}: returned within {ONE_WAIT_MS} ms")
    check(not then_ok, f"{what}: the next clip: PlaySoundA returned false")
    check(then_ms < AT_ONCE_MS, f"{what}: the next clip returned within {AT_ONCE_MS} ms")

    # The server is tried again RETRY_S after the clip that found it stuck: after its return.
    time.sleep(max(0.0, (first_ns + RETRY_S * 1e9 - time.monotonic_ns()) / 1e9))
    # Recorded as the clips above are: the recorder set up, then the clip at once.
    rec = server.record(latency_ms=server.fine_latency_ms)
    p.stdin.write(b"\n")
    p.stdin.flush()
    line = out.until("done", 30)
    _, err = p.communicate(timeout=10)
    time.sleep(0.3)  # the tail reaches the recorder
    rec.close()
    check(line is not None, f"{what}: once continued, the player came to the end of its clips")
    if line is not None:
        _, ok, call_ns, return_ns = parse_player(line)[0]
        h = analyse(rec, then, call_ns, return_ns)
        print(
            f"{what}, continued: {then.name} heard {h.start_latency_ms:.0f} ms after the call, "
            f"corr {h.correlation:.3f}, late {h.slip_ms:.1f} ms, lost {h.lost_ms:.1f} ms",
            flush=True,
        )
        # After SIGCONT the sink's clock reads up to 18 ms early against the call, which no
        # player can be; the clip is checked whole and at its rate, its start is not timed.
        heard_as_it_is(server, then, ok, h, what + ", continued", timed=False)
    lines = err.decode(errors="replace").splitlines()
    check(
        len(lines) == 1 and lines[0].startswith("blatherby: no sound: "),
        f"{what}: one line on stderr for three clips ({lines!r})",
    )


def server_failure_mid_clip(server, bin_dir, clip, how):
    """how: "stop" (SIGSTOP: a hung server) or "kill" (SIGKILL)."""
    p = player(bin_dir, server.client_env(), clip.name)
    out = Lines(p)
    check(out.until("call", 5) is not None, f"{how}: the player started")
    time.sleep(0.4)
    if how == "stop":
        seen = properties(server.pactl("list", "sink-inputs"))
        for key, value in STREAM_PROPERTIES.items():
            check(
                seen.get(key) == value, f"the stream's {key} is {value!r} (saw {seen.get(key)!r})"
            )
    failed_at = time.monotonic_ns()
    server.signal(signal.SIGSTOP if how == "stop" else signal.SIGKILL)
    line = out.until("done", 10)
    returned_at = time.monotonic_ns()
    if how == "stop":
        server.signal(signal.SIGCONT)
    check(line is not None, f"{how}: PlaySoundA returned")
    if line is None:
        return
    _, ok, _, return_ns = parse_player(line)[0]
    after_ms = (min(return_ns, returned_at) - failed_at) / 1e6
    print(
        f"server {'stopped' if how == 'stop' else 'killed'} {clip.seconds - 0.4:.1f} s before "
        f"the clip's end: "
        f"returned {after_ms:.0f} ms later",
        flush=True,
    )
    check(not ok, f"{how}: PlaySoundA returned false")
    check(
        after_ms < 1000 if how == "kill" else after_ms < 1250,
        f"{how}: returned within {'1 s' if how == 'kill' else '1.25 s'}",
    )
    p.communicate(timeout=5)


def no_server(server, bin_dir, clips):
    """With no server answering: ALSA's default device plays the clip whole; where it cannot
    open either, every clip returns false at once and one line says why."""
    session = server.session
    out_path = os.path.join(session.dir, "alsa-out.wav")
    to_file = write_config(session, "alsa-file.conf", alsa_to_file(out_path))
    missing = write_config(session, "alsa-missing.conf", ALSA_MISSING)
    isolated = server.isolation()
    roads = {"dead socket": server.client_env(), "no server configured": session.env(**isolated)}
    for road, env in roads.items():
        for alsa, conf in (("ALSA plays", to_file), ("no ALSA device", missing)):
            what = f"{road}, {alsa}"
            if os.path.exists(out_path):
                os.remove(out_path)
            p = player(bin_dir, dict(env, ALSA_CONFIG_PATH=conf), *[c.name for c in clips])
            out, err = p.communicate(timeout=10)
            done = parse_player(out.decode())
            check(len(done) == len(clips), f"{what}: PlaySoundA returned for every clip")
            for name, ok, call_ns, return_ns in done:
                ms = (return_ns - call_ns) / 1e6
                print(f"{what}: {name} returned {'true' if ok else 'false'} after {ms:.1f} ms")
                check(ok == (conf == to_file), f"{what}: {name}: PlaySoundA returned {ok}")
                check(ms < 100, f"{what}: {name}: returned within 100 ms")
            lines = err.decode(errors="replace").splitlines()
            if conf == to_file:
                check(err == b"", f"{what}: nothing on stderr ({err[:200]!r})")
                # The file holds the last clip (each open starts it again).
                clip = clips[-1]
                got = read_wave(out_path) if os.path.exists(out_path) else None
                check(got is not None, f"{what}: the device wrote {out_path}")
                if got is not None:
                    check(
                        got.format == clip.wave.format,
                        f"{what}: {clip.name} kept its format ({got.format})",
                    )
                    x, ref = got.samples(), clip.wave.samples()
                    corr = best_lag(np.concatenate((x, np.zeros(len(ref)))), ref)[1]
                    check(
                        corr > 0.99 and abs(got.frames - clip.wave.frames) <= 1,
                        f"{what}: {clip.name} arrived whole (corr {corr:.3f}, "
                        f"{got.frames} of {clip.wave.frames} frames)",
                    )
            else:
                check(
                    len(lines) == 1 and lines[0].startswith("blatherby: no sound: "),
                    f"{what}: one line on stderr for {len(clips)} clips ({lines!r})",
                )


def shortest_of_each_format(clips):
    best = {}
    for c in clips:
        if c.wave.format not in best or c.seconds < best[c.wave.format].seconds:
            best[c.wave.format] = c
    return [best[f] for f in sorted(best)]


def main():
    ap = arguments()
    ap.add_argument("--repeat", type=int, default=3, help="plays of each format")
    args = ap.parse_args()
    missing = KINDS[args.sound_server].missing_tools()
    if missing:
        print("skipped: not installed:", " ".join(missing))
        return 77

    all_clips = clips(args.resources)
    chosen = shortest_of_each_format(all_clips)
    check(
        [c.wave.format for c in chosen]
        == [(8000, 8), (11025, 8), (11127, 8), (22050, 8), (44100, 16)],
        "a clip of each of the five formats",
    )
    long_clip = min((c for c in all_clips if c.seconds >= 2.0), key=lambda c: c.seconds)

    server = sound_server(args.sound_server, Session("blatherby-audio-"))
    try:
        server.start()
        server.wait_ready()
        formats_play_whole_and_on_time(server, args.bin, chosen, args.repeat)
        for part in ("server", "graph"):
            stuck_then_continued(server, args.bin, long_clip, chosen[0], part)
        server_failure_mid_clip(server, args.bin, long_clip, "stop")
        server_failure_mid_clip(server, args.bin, long_clip, "kill")
        no_server(server, args.bin, chosen[:2])
    finally:
        server.stop()
        if failures:
            for path in server.logs():
                with open(path, errors="replace") as f:
                    print(f"--- {os.path.basename(path)} ---\n" + f.read()[-3000:])
    print(f"{len(failures)} failed checks" if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
