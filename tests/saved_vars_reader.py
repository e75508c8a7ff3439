#!/usr/bin/env python3
"""Reads a saved-variables file the player wrote, on its own terms, and
checks the records of the carry-over test: score 15 (after three runs) and player "ann" in the
group "progress", and nothing else.

Layout (little-endian): u32 version 49, u32 CRC-32 of the bytes from offset
8, u16 record count; each record: name, u8 type, u32 array size, u32 data
size, group, u32 data size again, the data. A name or group is a u16 count,
then (when the count is not 0) a form byte and the characters, scrambled by
an XOR chain that starts at 0x5A; a stored 0 after them is no character.
"""
import struct
import sys
import zlib


class Reader:
    def __init__(self, data, at):
        self.data, self.at = data, at

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("record runs past the end of the file")
        part = self.data[self.at:self.at + n]
        self.at += n
        return part

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]

    def text(self):
        count = self.unpack("<H")
        if count == 0:
            return ""
        form = self.unpack("<B")
        width = 2 if form else 1
        units = list(struct.unpack("<%d%s" % (count, "H" if form else "B"), self.take(count * width)))
        if units[-1] == 0:
            units.pop()
        plain, previous = [], 0x5A
        for u in units:
            plain.append(u ^ previous)
            previous = u
        return "".join(map(chr, plain))


def read(path):
    data = open(path, "rb").read()
    version, stored = struct.unpack_from("<II", data, 0)
    if version != 49:
        raise ValueError("version %d" % version)
    crc = zlib.crc32(data[8:]) & 0xFFFFFFFF if len(data) > 8 else 0
    if crc != stored:
        raise ValueError("CRC %08x stored, %08x computed" % (stored, crc))
    r = Reader(data, 8)
    records = {}
    for _ in range(r.unpack("<H")):
        name = r.text()
        kind = r.unpack("<B")
        array_size = r.unpack("<I")
        size = r.unpack("<I")
        group = r.text()
        again = r.unpack("<I")
        if again != size:
            raise ValueError("%s: sizes %d and %d" % (name, size, again))
        records[name] = (kind, array_size, group, r.take(size))
    if r.at != len(data):
        raise ValueError("%d bytes after the records" % (len(data) - r.at))
    return records


def main():
    records = read(sys.argv[1])
    if sorted(records) != ["player", "score"]:
        raise SystemExit("records: %s" % sorted(records))
    kind, array_size, group, value = records["score"]
    if (kind, array_size, group, struct.unpack("<i", value)) != (0, 0, "progress", (15,)):
        raise SystemExit("score: %r" % (records["score"],))
    kind, array_size, group, value = records["player"]
    if (kind, array_size, group, len(value)) != (2, 0, "progress", 256) or value.split(b"\0")[0] != b"ann":
        raise SystemExit("player: %r" % (records["player"][:3],))
    print("saved variables read: score 15, player ann")


if __name__ == "__main__":
    main()
