#!/usr/bin/env python3
"""Writes tests/runtime/golden_definitions.h: game definitions laid out
field by field with struct.pack, apart from the C++ writer, so that a
misreading shared by that writer and the reader shows up.

    python3 tests/support/golden_definitions.py > tests/runtime/golden_definitions.h
"""
import struct

S = 0x5A  # the scramble start value


def scramble(units):
    out, p = [], S
    for c in units:
        p = c ^ p
        out.append(p)
    return out


def vstring(text, version, minor):
    """A stored string under the definition's settings."""
    units = [ord(c) for c in text]
    if not units:
        return struct.pack('<H', 0)
    if version > 15:
        units = scramble(units)
    form_byte = version >= 28 or minor >= 4
    wide = not form_byte and (version >= 26 or minor >= 3)
    out = struct.pack('<H', len(units))
    if form_byte:
        out += b'\x00'
    return out + b''.join(struct.pack('<H' if wide else '<B', u) for u in units)


def dstring(text, version, minor):
    if version <= 14:
        return text.encode() + b'\x00'
    return vstring(text, version, minor)


def definition(v, minor):
    vs = lambda t: vstring(t, v, minor)
    ds = lambda t: dstring(t, v, minor)
    out = struct.pack('<II', v, 0x01030600)
    if v >= 38:
        out += b'\x01'
    out += struct.pack('<I', 1) + ds('ship->Create') + struct.pack('<I', 7)  # actions
    out += struct.pack('<I', 0)  # paths
    out += struct.pack('<I', 0)  # scripts
    out += struct.pack('<I', 2) + ds('ship.0') + struct.pack('<I', 11) + ds('ship.4') + struct.pack('<I', 22)
    if v >= 12:
        out += struct.pack('<H', 1) + struct.pack('<H', 4) + b'hp\x00\x00' + b'\x00'
    out += struct.pack('<I', 1) + struct.pack('<iiiiB', -3, 4, 50, 60, 1) + struct.pack('<I', 1) + ds('ship.4')
    if 13 <= v <= 21:
        out += struct.pack('<H', 1) + vs('lib') + vs('int f;')
    if v >= 39:
        out += vs('vek_E N D')
    out += struct.pack('<H', 1) + vs('score')
    out += (struct.pack('<BII', 1, 3, 24) + vs('grp')) if v >= 24 else b'\x01'
    if v >= 22:
        out += struct.pack('<H', 1)
        if v > 33:
            out += struct.pack('<H', 0)
        out += vs('lib') + vs('int f;')
    out += struct.pack('<H', 1) + vs('clock') + (struct.pack('<IIII', 250, 10, 0xFFFFFFF6, 1) if v >= 11
                                                 else struct.pack('<H', 250))
    if v >= 21:
        out += struct.pack('<i', 9)
    if v >= 40:
        out += vs('')
    out += struct.pack('<HHBHHBHB', 800, 600, 0, 25, 22050, 1, 4, 1)
    if v >= 27:
        out += b'\x00'
    if v >= 36:
        out += b'\x00'
    if v >= 18:
        out += struct.pack('<HHH', 1, 401, 32)
    out += struct.pack('<BBHH', 1, 0, 16, 16)
    if v >= 47:
        out += struct.pack('<I', 0)
    if v >= 25:
        out += struct.pack('<III', 1, 2, 0x00112233)
    if v >= 28:
        out += struct.pack('<I', 40)
    if v >= 29:
        out += b'\x01'
    if v >= 42:
        out += b'\x01'
    if v >= 32:
        out += b'\x02'
    out += vs('one') + vs('two')
    if v >= 35:
        out += b'\x00' * 16
    return out


def old_definition(v):
    """The layout of versions 0 to 8, with empty object lists."""
    vs = lambda t: vstring(t, v, 0)
    out = struct.pack('<I', v)
    out += struct.pack('<HH', 0, 0)  # paths, scripts
    out += struct.pack('<H', 1) + vs('score') + (b'\x01' if v >= 2 else b'\x00' * 8)
    out += struct.pack('<HB', 0, 0)  # no action tables, then the ignored byte
    out += struct.pack('<H', 1) + vs('clock') + struct.pack('<H', 250)
    out += struct.pack('<H', 0)  # actors
    out += struct.pack('<HHBHHBHB', 800, 600, 0, 25, 22050, 1, 4, 1)
    out += struct.pack('<BBHH', 1, 0, 16, 16)
    if v >= 5:
        out += vs('one') + vs('two')
    return out + b'\x00'


# Where the string settings, the device keys and the string layouts switch.
CASES = [(49, 5, 'v49_215'), (20, 3, 'v20_213'), (13, 0, 'v13_204'), (14, 0, 'v14_204'), (15, 0, 'v15_204'),
         (16, 0, 'v16_211'), (17, 0, 'v17_211'), (18, 0, 'v18_211'), (26, 0, 'v26_211'), (27, 2, 'v27_212')]
OLD_CASES = [(1, 'v1_204'), (8, 'v8_204')]

print('// Made by tests/support/golden_definitions.py; do not edit.')
print('#pragma once')
print('#include <cstdint>')
print('#include <vector>')
print()
for v, minor, name in [c for c in CASES] + [(v, 0, name) for v, name in OLD_CASES]:
    data = definition(v, minor) if v >= 9 else old_definition(v)
    body = ', '.join('0x%02x' % b for b in data)
    print('// version %d, container minor %d' % (v, minor))
    print('inline const std::vector<uint8_t> golden_%s = {%s};' % (name, body))
