#!/usr/bin/env python3
"""Checks that the libraries form layers and that the includes obey them.

    tools/check_layers.py [build-dir]     (default build/debug)

Asks CMake for the link graph (cmake --graphviz) of the configured build
and prints each library's direct links; then prints, for every folder that is a library (and app/, the player), the
other folders its files include and how many times. It fails when
  - the links between the libraries close a cycle, or
  - a folder includes a folder whose library it does not link, directly or
    through the libraries it links, or
  - a folder includes a header of the interpreter other than its one public
    header, interpreter/interpreter.h, or
  - one of the interpreter's phases includes a phase it may not: the front
    end and the C library stand on the core (vm/), never on each other, and
    the core on neither (the files at the top of interpreter/ serve all), or
  - one of the runtime's layers includes a layer above it (RUNTIME_LAYERS,
    lowest first: a folder of runtime/ includes only itself and the folders
    before it).
A direct link that the folder never includes is reported, not failed.
"""
import os
import re
import subprocess
import sys
import tempfile
from collections import Counter

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"(([a-z_]+)/[^"]+)"', re.M)
NODE = re.compile(r'^\s*"(\w+)" \[ label = "([^"]+)"', re.M)
EDGE = re.compile(r'^\s*"(\w+)" -> "(\w+)"', re.M)
# Folders that are built into a target of another name, and the library
# folders below the top (their includes count as of their own folder).
TARGET_OF = {"app": "vekora", "tools/writer": "vek_writer"}
NESTED = [f for f in TARGET_OF if "/" in f]
# Libraries that other folders reach through one header only.
PUBLIC_HEADER = {"interpreter": "interpreter/interpreter.h"}
# The interpreter's phases and the phases each may include.
PHASES = {"vm": set(), "front": {"vm"}, "clib": {"vm"}}
PHASE_INCLUDE = re.compile(r'^\s*#\s*include\s+"interpreter/([a-z_]+)/', re.M)
# The runtime's layers, lowest first.
RUNTIME_LAYERS = ["data", "world", "events", "collide", "game"]
RUNTIME_INCLUDE = re.compile(r'^\s*#\s*include\s+"(runtime/([a-z_]+)/[^"]+)"', re.M)


def link_graph(build):
    """The links between the program's own targets, as {target: {targets}}."""
    with tempfile.TemporaryDirectory() as tmp:
        dot = os.path.join(tmp, "links.dot")
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "--graphviz=" + dot],
                       check=True, stdout=subprocess.DEVNULL)
        text = open(dot).read()
    names = dict(NODE.findall(text))
    own = {n for n in names.values() if n.startswith("vek_") or n == "vekora"}
    graph = {n: set() for n in own}
    for a, b in EDGE.findall(text):
        if names.get(a) in own and names.get(b) in own:
            graph[names[a]].add(names[b])
    return graph


def find_cycle(graph):
    """One cycle as a list of targets, or None."""
    state, path = {}, []

    def visit(n):
        state[n] = "open"
        path.append(n)
        for m in sorted(graph[n]):
            if state.get(m) == "open":
                return path[path.index(m):] + [m]
            if m not in state:
                found = visit(m)
                if found:
                    return found
        path.pop()
        state[n] = "done"
        return None

    for n in sorted(graph):
        if n not in state:
            found = visit(n)
            if found:
                return found
    return None


def reachable(graph, start):
    seen, todo = set(), [start]
    while todo:
        for m in graph[todo.pop()]:
            if m not in seen:
                seen.add(m)
                todo.append(m)
    return seen


def includes_of(folder):
    """Counter of the other top folders that the folder's files include, and
    the (file, header) pairs that pass a public header by."""
    found, private = Counter(), []
    for where, _, files in os.walk(os.path.join(ROOT, folder)):
        for f in files:
            if f.endswith((".h", ".cpp")):
                path = os.path.join(where, f)
                for header, used in INCLUDE.findall(open(path).read()):
                    used = next((n for n in NESTED if header.startswith(n + "/")), used)
                    if used == folder:
                        continue
                    found[used] += 1
                    if PUBLIC_HEADER.get(used, header) != header:
                        private.append((os.path.relpath(path, ROOT), header))
    return found, private


def phase_errors():
    """The includes between the interpreter's phases that PHASES forbids."""
    errors = []
    for phase, allowed in sorted(PHASES.items()):
        for where, _, files in os.walk(os.path.join(ROOT, "interpreter", phase)):
            for f in sorted(files):
                path = os.path.join(where, f)
                for used in PHASE_INCLUDE.findall(open(path).read()):
                    if used != phase and used not in allowed:
                        errors.append("%s includes interpreter/%s/" % (os.path.relpath(path, ROOT), used))
    return errors


def runtime_errors():
    """The includes of a higher runtime layer, and files of runtime/ outside
    its layers."""
    errors = []
    top = os.path.join(ROOT, "runtime")
    for entry in sorted(os.listdir(top)):
        if entry not in RUNTIME_LAYERS:
            errors.append("runtime/%s is in none of the runtime's layers" % entry)
    for rank, layer in enumerate(RUNTIME_LAYERS):
        for where, _, files in os.walk(os.path.join(top, layer)):
            for f in sorted(files):
                path = os.path.relpath(os.path.join(where, f), ROOT)
                for header, used in RUNTIME_INCLUDE.findall(open(os.path.join(ROOT, path)).read()):
                    if used not in RUNTIME_LAYERS or RUNTIME_LAYERS.index(used) > rank:
                        errors.append("%s includes %s, above its layer" % (path, header))
    return errors


def target(folder):
    return TARGET_OF.get(folder, "vek_" + folder)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/debug"))
    graph = link_graph(build)
    failed = False

    cycle = find_cycle(graph)
    if cycle:
        print("cycle: " + " -> ".join(cycle))
        failed = True

    for lib in sorted(graph):
        print("links %-16s -> %s" % (lib, ", ".join(sorted(graph[lib])) or "-"))
    folders = sorted(f for f in os.listdir(ROOT) + NESTED if target(f) in graph)
    for folder in folders:
        lib = target(folder)
        below = reachable(graph, lib)
        used, private = includes_of(folder)
        print("%-12s %s" % (folder, ", ".join("%s (%d)" % u for u in sorted(used.items())) or "-"))
        for other in sorted(used):
            if target(other) not in below:
                print("  error: %s includes %s/ but %s does not link %s" % (folder, other, lib, target(other)))
                failed = True
        for path, header in private:
            print("  error: %s includes %s, not the public header" % (path, header))
            failed = True
        for linked in sorted(graph[lib]):
            if linked.startswith("vek_") and linked[4:] not in used:
                print("  note: %s links %s but includes nothing of %s/" % (lib, linked, linked[4:]))
    for error in phase_errors() + runtime_errors():
        print("  error: " + error)
        failed = True
    print("layers: " + ("FAILED" if failed else "ok, no cycle"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
