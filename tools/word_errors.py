"""How well an off-the-shelf recogniser makes out each clip's speech: word error rate against the
caption, per cast member and overall.

The recogniser (pocketsphinx, US English model) stands in for a listener: a line that it cannot
make out at all is one a listener strains for. It hears the speech as synthesised, before it is
fitted to its clip, since the fitting costs every voice alike. The long telling (rumbold3) says
more than its caption and is left out.
Usage: word_errors.py SPEECH_DIR CATALOGUE_TSV
"""

import os
import re
import subprocess
import sys
import tempfile

LEFT_OUT = {"rumbold3"}
AIM_OVERALL, AIM_CAST = 0.15, 0.35
MODEL = "/usr/share/pocketsphinx/model/en-us"


# The recogniser spells the American way.
SPELLINGS = {"marvellous": "marvelous"}


def words(text):
    """The words of a caption or a transcript, in the recogniser's spelling."""
    found = re.sub(r"[^a-z' ]", " ", text.lower().replace("-", " ")).split()
    return [SPELLINGS.get(w, w) for w in found]


def compounds_as_in(ref, hyp):
    """hyp with a compound written as the caption writes it: "arm chair" for "armchair" is
    heard right, and so is "tada" for "ta-da"."""
    joined = {a + b: (a, b) for a, b in zip(ref, ref[1:])}
    out, i = [], 0
    while i < len(hyp):
        if i + 1 < len(hyp) and hyp[i] + hyp[i + 1] in ref and hyp[i] not in ref:
            out.append(hyp[i] + hyp[i + 1])
            i += 2
            continue
        out.extend(joined.get(hyp[i], (hyp[i],)))
        i += 1
    return out


def edits(ref, hyp):
    """Word substitutions, deletions and insertions that turn ref into hyp."""
    row = list(range(len(hyp) + 1))
    for i, r in enumerate(ref, 1):
        diag, row[0] = row[0], i
        for j, h in enumerate(hyp, 1):
            diag, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, diag + (r != h))
    return row[len(hyp)]


def hear(tmp, path):
    """The recogniser's transcript of a WAVE file."""
    # The model is trained on 16 kHz speech, and its voice detector wants a little silence
    # around the speech to settle on. Without -D, sox's dither would change the transcript from
    # one run to the next.
    wav = os.path.join(tmp, "heard.wav")
    subprocess.run(
        ["sox", "-D", path, "-r", "16000", "-b", "16", "-c", "1", wav]
        + ["rate", "-v", "pad", "0.3", "0.3"],
        check=True,
    )
    res = subprocess.run(
        [
            "pocketsphinx_continuous",
            "-hmm",
            os.path.join(MODEL, "en-us"),
            "-lm",
            os.path.join(MODEL, "en-us.lm.bin"),
            "-dict",
            os.path.join(MODEL, "cmudict-en-us.dict"),
            "-infile",
            wav,
            "-logfn",
            "/dev/null",
        ],
        capture_output=True,
        text=True,
        check=True,
    )
    return " ".join(res.stdout.split())


def main():
    speech, catalogue = sys.argv[1], sys.argv[2]
    with open(catalogue) as f:
        rows = [line.rstrip("\n").split("\t")[:3] for line in f if line.strip()]
    tally = {}  # cast member -> [errors, words]
    with tempfile.TemporaryDirectory() as tmp:
        for name, cast, line in rows:
            if name in LEFT_OUT:
                continue
            heard = hear(tmp, os.path.join(speech, f"{name}.wav"))
            ref = words(line)
            errors = edits(ref, compounds_as_in(ref, words(heard)))
            t = tally.setdefault(cast, [0, 0])
            t[0] += errors
            t[1] += len(ref)
            print(f"{name:10} {errors}/{len(ref)}  {line}  ->  {heard or '(nothing)'}")
    print(f"\n{'word error rate':16} {'WER':>5} {'errors':>7}")
    for cast, (e, n) in tally.items():
        over = "  above the aim" if e / n > AIM_CAST else ""
        print(f"{cast:16} {e / n:5.2f} {e:3}/{n:<3}{over}")
    e = sum(t[0] for t in tally.values())
    n = sum(t[1] for t in tally.values())
    over = "  above the aim" if e / n > AIM_OVERALL else ""
    print(f"{'overall':16} {e / n:5.2f} {e:3}/{n:<3}{over}")


if __name__ == "__main__":
    main()
