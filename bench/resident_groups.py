#!/usr/bin/env python3
"""Where a running process's resident memory lies, summed per mapping group.

    resident_groups.py PID [PID]

Reads /proc/PID/smaps and prints Rss and Private_Dirty in kB per group; with
two processes (the yardstick first: `bench_bare_window --mixer` beside the
player), one column pair each and the second minus the first.

Groups: the program's file, [heap], the script space (a run of adjacent anonymous mappings
of 1 GiB or more: the reserved range and its committed pieces), thread
stacks (8 MiB anonymous mappings), other anonymous memory, and the shared
libraries by who loads them: the C and C++ run time, SDL with what it links,
SDL_mixer with what it links beyond SDL, and each other file by name. The
.bss of a file (the anonymous mapping right after it, within the memory
image its ELF header gives) counts with the file.

Rss counts file pages that the kernel maps around a touched one as well, so
a library's figure is the pages near the code a program runs, not only that
code.
"""
import os
import re
import struct
import subprocess
import sys

RUNTIME = ("libc.so", "libm.so", "libstdc++.so", "libgcc_s.so", "ld-linux", "libpthread.so", "libdl.so")
SPACE_BYTES = 1 << 30
STACK_BYTES = 8 << 20


class Mapping:
    def __init__(self, start, end, perms, offset, path):
        self.start, self.end, self.perms, self.offset, self.path = start, end, perms, offset, path
        self.rss = self.dirty = 0
        self.group = None

    @property
    def anonymous(self):
        return self.path == ""


def read_smaps(pid):
    mappings = []
    for line in open(f"/proc/{pid}/smaps"):
        m = re.match(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) ([0-9a-f]+) \S+ \S+\s*(.*)$", line)
        if m:
            start, end, offset = int(m.group(1), 16), int(m.group(2), 16), int(m.group(4), 16)
            mappings.append(Mapping(start, end, m.group(3), offset, m.group(5)))
        elif line.startswith("Rss:"):
            mappings[-1].rss = int(line.split()[1])
        elif line.startswith("Private_Dirty:"):
            mappings[-1].dirty = int(line.split()[1])
    return mappings


def with_needed(path):
    """Base names of the library at `path` and of those it loads (ldd)."""
    if not path:
        return set()
    out = subprocess.run(["ldd", path], capture_output=True, text=True).stdout
    names = {os.path.basename(os.path.realpath(m.group(1))) for m in re.finditer(r"=> (\S+) \(", out)}
    return names | {os.path.basename(os.path.realpath(path))}


def image_end(path):
    """End of the memory image of the ELF file at `path` (its .bss included),
    relative to where it is loaded; 0 when it cannot be read."""
    try:
        with open(path, "rb") as f:
            header = f.read(64)
            if header[:4] != b"\x7fELF" or header[4] != 2:
                return 0
            phoff, = struct.unpack_from("<Q", header, 32)
            size, count = struct.unpack_from("<HH", header, 54)
            f.seek(phoff)
            table = f.read(size * count)
    except OSError:
        return 0
    end = 0
    for i in range(count):
        kind, _, _, vaddr, _, _, memsz = struct.unpack_from("<IIQQQQQ", table, i * size)
        if kind == 1:  # PT_LOAD
            end = max(end, vaddr + memsz)
    return (end + 4095) // 4096 * 4096


def first_path(mappings, prefix):
    return next((m.path for m in mappings if os.path.basename(m.path).startswith(prefix)), None)


def mark_script_space(mappings):
    run = []
    for m in mappings + [Mapping(0, 0, "", 0, "end")]:
        if m.anonymous and run and run[-1].end == m.start:
            run.append(m)
            continue
        if run and run[-1].end - run[0].start >= SPACE_BYTES:
            for piece in run:
                piece.group = "script space"
        run = [m] if m.anonymous else []


def group(m, own, sdl, mixer):
    base = os.path.basename(m.path)
    if m.group:
        return m.group
    if m.anonymous:
        if m.perms.startswith("---"):
            return "anon: guard pages"
        return "anon: thread stacks" if m.end - m.start in (STACK_BYTES, STACK_BYTES + 4096) else "anon: other"
    if m.path == "[heap]":
        return "heap"
    if m.path.startswith("["):
        return "kernel: " + m.path
    if m.path == own:
        return "program"
    if base.startswith(RUNTIME):
        return "libs: C/C++ run time"
    if base in sdl:
        return "libs: SDL and what it links"
    if base in mixer:
        return "libs: SDL_mixer and what it links"
    return "other: " + base


def measure(pid):
    own = os.path.realpath(f"/proc/{pid}/exe")
    mappings = read_smaps(pid)
    sdl = with_needed(first_path(mappings, "libSDL-1.2"))
    mixer = with_needed(first_path(mappings, "libSDL_mixer")) - sdl
    mark_script_space(mappings)
    # Where each file is loaded: its mapping at offset 0.
    bases = {m.path: m.start for m in reversed(mappings) if m.offset == 0 and m.path.startswith("/")}
    groups = {}
    previous = None
    for m in mappings:
        bss = (m.anonymous and not m.group and previous and not previous.anonymous and previous.end == m.start
               and previous.path in bases and m.end <= bases[previous.path] + image_end(previous.path))
        m.group = previous.group if bss else group(m, own, sdl, mixer)
        total = groups.setdefault(m.group, [0, 0])
        total[0] += m.rss
        total[1] += m.dirty
        previous = m
    return groups


def row(cells):
    line = "".join(f"{rss:8d}{dirty:8d}" for rss, dirty in cells)
    if len(cells) == 2:
        line += f"{cells[1][0] - cells[0][0]:8d}{cells[1][1] - cells[0][1]:8d}"
    return line


def main():
    if not 2 <= len(sys.argv) <= 3:
        sys.exit(__doc__.strip().splitlines()[2].strip())
    results = [measure(pid) for pid in sys.argv[1:]]
    heading = "     Rss   Dirty" * len(results) + ("    dRss  dDirty" if len(results) == 2 else "")
    print(heading + "  group (kB)")
    names = sorted({n for r in results for n in r}, key=lambda n: (n.startswith("other"), n))
    totals = [[0, 0] for _ in results]
    for name in names:
        cells = [r.get(name, [0, 0]) for r in results]
        if not any(rss for rss, _ in cells):
            continue
        for total, cell in zip(totals, cells):
            total[0] += cell[0]
            total[1] += cell[1]
        print(f"{row(cells)}  {name}")
    print(f"{row(totals)}  total")


main()
