#!/usr/bin/env python3
"""Writes app/hot_code.txt: the symbols of the functions that the release
player runs while it plays the demo game, for the release link to lay out
first (lld's --symbol-ordering-file). Code that a game runs then
shares pages, and the pages of the rest (other pixel formats, error paths,
script library functions the game never calls) are never mapped, where
before nearly every page of the program was resident.

    tools/order_hot_code.py [build-dir] [seconds]

Plays build-dir/demo.dat (default build/release) for `seconds` (default 60)
under valgrind's callgrind, in Xvfb, with SDL's disk audio writing to
/dev/null, then lists every function of the player that ran, in the order
of their addresses in the player. Run it again after a change that renames
or adds much of what a game runs: a function missing from the list still
links, only further back, and a name in it that is gone is passed over.

Needs valgrind, xvfb-run and nm.
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "app", "hot_code.txt")


def executed_functions(build, seconds):
    """Symbol names of the player's functions that ran under callgrind."""
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "callgrind.out")
        play = (f"valgrind --tool=callgrind --demangle=no --callgrind-out-file={profile} "
                f"{build}/vekora {build}/demo.dat >/dev/null 2>&1 & pid=$!; sleep {seconds}; kill $pid; wait $pid")
        env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null")
        subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "sh", "-c", play], env=env, check=False)
        lines = open(profile).read().splitlines()
    # Callgrind names an object or a function in full once, then by number.
    objects, functions, ran = {}, {}, set()
    in_player = False
    for line in lines:
        m = re.match(r"^(c?ob|c?fn)=\((\d+)\)(?: (.*))?$", line)
        if not m:
            continue
        kind, number, name = m.groups()
        table = objects if kind.endswith("ob") else functions
        if name:
            table[number] = name
        if kind == "ob":
            in_player = os.path.basename(objects[number]) == "vekora"
        elif kind == "fn" and in_player:
            ran.add(functions[number])
    return ran


def in_address_order(binary, functions):
    """`functions`, in the order of their addresses in `binary`."""
    table = subprocess.run(["nm", "-n", "--defined-only", binary], capture_output=True, text=True, check=True).stdout
    ordered = []
    for line in table.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tTwW" and fields[2] in functions and fields[2] not in ordered:
            ordered.append(fields[2])
    return ordered


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release"))
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    symbols = in_address_order(os.path.join(build, "vekora"), executed_functions(build, seconds))
    if not symbols:
        sys.exit("no function of the player ran: is the build there, and valgrind?")
    with open(OUTPUT, "w") as out:
        out.write("\n".join(symbols) + "\n")
    print(f"{OUTPUT}: {len(symbols)} functions")


main()
