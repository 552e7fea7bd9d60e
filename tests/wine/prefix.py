"""The test run's Wine prefix: makes it afresh, with the catalogue as catalogue_dump.exe prints it,
runs test programs in it one after another (on a private desktop of the rig's where they need a
display), or takes it away. The fixture around every test of the Windows build."""

import argparse
import contextlib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))

from rig import wine  # noqa: E402
from rig.desktop import Desktop  # noqa: E402


def run_each(prefix, programs, desktop=False):
    """Runs every program, its output shown as it comes; the status is 1 if any failed."""
    failed = []
    with contextlib.ExitStack() as stack:
        env = None
        if desktop:
            env = prefix.env(stack.enter_context(Desktop(tray=False)).env())
        stack.enter_context(prefix.server())
        for program in programs:
            name = os.path.basename(program)
            print(f"=== {name}", flush=True)
            status = prefix.call([program], env=env)
            print(f"=== {name}: {'passed' if status == 0 else f'failed with status {status}'}")
            if status != 0:
                failed.append(name)
    print("all passed" if not failed else f"failed: {', '.join(failed)}")
    return 1 if failed else 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("action", choices=("make", "run", "remove"))
    p.add_argument("--wine", required=True)
    p.add_argument("--prefix", required=True)
    p.add_argument("--catalogue-dump")
    p.add_argument("--catalogue")
    p.add_argument("--desktop", action="store_true", help="run them on a private desktop")
    p.add_argument("programs", nargs="*", help="what run runs")
    args = p.parse_intermixed_args()
    prefix = wine.Prefix(args.prefix, args.wine)
    if args.action == "remove":
        prefix.remove()
        return
    if args.action == "run":
        sys.exit(run_each(prefix, args.programs, args.desktop))
    took = prefix.make()
    print(f"made the Wine prefix {args.prefix} in {took:.1f} s")
    if args.catalogue_dump:
        with open(args.catalogue, "w") as f:
            f.write(prefix.run([args.catalogue_dump]))


if __name__ == "__main__":
    main()
