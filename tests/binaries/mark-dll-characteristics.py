#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Sets bits of a PE image's DllCharacteristics, as a linker that marks more
than it delivers would: GNU ld before 2.36 marked an exe DYNAMIC_BASE and
left out the .reloc section that lets Windows move it. Today's ld clears the
mark with the section, so the security check's fixture for that fault is
made with this.

Usage: mark-dll-characteristics.py IMAGE HEX_BITS
"""
import struct
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: mark-dll-characteristics.py IMAGE HEX_BITS')
    image, bits = sys.argv[1], int(sys.argv[2], 16)
    with open(image, 'r+b') as f:
        data = f.read(0x400)
        pe = struct.unpack_from('<I', data, 0x3c)[0]
        if data[pe:pe + 4] != b'PE\0\0':
            sys.exit('%s is not a PE image' % image)
        # DllCharacteristics: 70 bytes into the optional header, which follows
        # the 4-byte signature and the 20-byte file header (PE32 and PE32+).
        offset = pe + 4 + 20 + 70
        value = struct.unpack_from('<H', data, offset)[0] | bits
        f.seek(offset)
        f.write(struct.pack('<H', value))


if __name__ == '__main__':
    main()
