"""Latency of PlaySoundA against paplay playing the same clip from a file, on a private sound
server (--sound-server: PulseAudio or PipeWire) with a null sink whose monitor is recorded:
from the call to the first sample at the sink, and from the last sample to the return. Runs
alternate between the two; medians and the ratio
ours/paplay are printed. Not a test: nothing here passes or fails on a time.

    PYTHONPATH=tests audio_latency.py --bin BUILD/audio [--runs 15] [--clip NAME]
        [--resources DIR] [--sound-server KIND]
"""

import os
import statistics
import struct
import subprocess
import sys
import time
from pathlib import Path

from rig.audio import RATE
from rig.latency import analyse, arguments, clips, parse_player
from rig.session import Session
from rig.sound import KINDS, sound_server


def canonical_wave(wave, path):
    """The clip's own samples in the plainest layout, so that paplay's reader takes it."""
    data = wave.data
    fmt = struct.pack(
        "<HHIIHH", 1, wave.channels, wave.rate, wave.rate * wave.align, wave.align, wave.bits
    )
    pad = b"\0" if len(data) % 2 else b""
    body = (
        b"WAVE"
        + b"fmt "
        + struct.pack("<I", 16)
        + fmt
        + b"data"
        + struct.pack("<I", len(data))
        + data
        + pad
    )
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def main():
    ap = arguments()
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--clip", help="a clip name (default: the shortest clip)")
    ap.add_argument("--gap", type=float, default=0.4, help="seconds of silence between plays")
    args = ap.parse_args()
    missing = KINDS[args.sound_server].missing_tools()
    if missing:
        sys.exit("not installed: " + " ".join(missing))

    all_clips = clips(args.resources)
    clip = (
        next(c for c in all_clips if c.name.lower() == args.clip.lower())
        if args.clip
        else min(all_clips, key=lambda c: c.seconds)
    )
    session = Session("blatherby-bench-")
    server = sound_server(args.sound_server, session)
    wav = os.path.join(session.dir, f"{clip.name}.wav")
    canonical_wave(clip.wave, wav)
    player = str(Path(args.bin) / "blr_audio_play")

    server.start()
    server.wait_ready()
    rec = server.record(latency_ms=server.fine_latency_ms)
    sink_ms = server.sink_latency_ms()
    plays = []  # (who, call_ns, return_ns, ok)
    for _ in range(args.runs):
        out = subprocess.run(
            [player, clip.name], env=server.client_env(), capture_output=True, text=True, timeout=30
        ).stdout
        ((_, ok, call_ns, return_ns),) = parse_player(out)
        plays.append(("ours", call_ns, return_ns, ok))
        time.sleep(args.gap)
        call_ns = time.monotonic_ns()
        r = subprocess.run(
            ["paplay", wav], env=server.client_env(), capture_output=True, timeout=30
        )
        plays.append(("paplay", call_ns, time.monotonic_ns(), r.returncode == 0))
        time.sleep(args.gap)
    time.sleep(0.3)
    rec.close()
    server.stop()

    figures = {"ours": ([], []), "paplay": ([], [])}
    for who, call_ns, return_ns, ok in plays:
        if not ok:
            print(f"{who}: a play failed")
            continue
        h = analyse(rec, clip, call_ns, return_ns)
        if h.correlation < 0.9:
            print(f"{who}: a play not heard whole (correlation {h.correlation:.2f}); left out")
            continue
        figures[who][0].append(h.start_latency_ms)
        figures[who][1].append(h.return_after_end_ms)

    print(
        f"{server.kind}: clip {clip.name}: {clip.rate} Hz {clip.bits}-bit, {clip.seconds:.3f} s; "
        f"{args.runs} runs each, null sink at {RATE} Hz"
    )
    print(f"{'median ms':<28}{'ours':>8}{'paplay':>8}{'ours/paplay':>13}")
    for i, what in enumerate(("call -> first sample", "last sample -> return")):
        ours = statistics.median(figures["ours"][i])
        ref = statistics.median(figures["paplay"][i])
        # Below the recording clock's millisecond a ratio says nothing but "about nothing".
        ratio = f"{ours / ref:.2f}" if ours >= 1 and ref >= 1 else f"< {1 / max(ref, 1):.2f}"
        print(f"{what:<28}{ours:8.1f}{ref:8.1f}{ratio:>13}")
    print(
        f"(sink latency {sink_ms:.1f} ms when measuring began, the recorder's "
        f"{server.fine_latency_ms} ms: the recording's clock is about as fine)"
    )


if __name__ == "__main__":
    main()
