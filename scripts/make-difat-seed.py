#!/usr/bin/env python3
"""Writes a small compound file whose allocation table continues in a DIFAT sector.

Its header declares 110 FAT sectors (one more than the header can list) and its stream
ATTACH0000 lies at sector 14000, described by the 110th FAT sector. The file is only
about 60 KB; the seed begins with the byte 'P', which asks the docfile fuzz target to
pad the rest with zeros to 8 MiB and so makes those sectors part of the file.
Usage: make-difat-seed.py OUTPUT
"""
import struct
import sys

SS = 512
FREE, END, FATSECT, DIFSECT, NOSTREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC, 0xFFFFFFFF
FAT_SECTORS = list(range(1, 111))
DIFAT_SECTOR = 111
INDEX_SECTORS = list(range(112, 120))
ATTACH_SECTORS = list(range(14000, 14008))

fat = [FREE] * (len(FAT_SECTORS) * SS // 4)
fat[0] = END
for s in FAT_SECTORS:
    fat[s] = FATSECT
fat[DIFAT_SECTOR] = DIFSECT
for chain in (INDEX_SECTORS, ATTACH_SECTORS):
    for a, b in zip(chain, chain[1:]):
        fat[a] = b
    fat[chain[-1]] = END

header = bytearray(SS)
header[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
struct.pack_into("<HHHHH", header, 24, 0x3E, 3, 0xFFFE, 9, 6)
struct.pack_into("<IIIIIIIII", header, 40, 0, len(FAT_SECTORS), 0, 0, 4096, END, 0, DIFAT_SECTOR, 1)
for i in range(109):
    struct.pack_into("<I", header, 76 + 4 * i, FAT_SECTORS[i])


def entry(name, kind, child=NOSTREAM, right=NOSTREAM, start=END, size=0):
    e = bytearray(128)
    encoded = name.encode("utf-16-le") + b"\0\0" if name else b""
    e[0:len(encoded)] = encoded
    struct.pack_into("<HBBIII", e, 64, len(encoded), kind, 1, NOSTREAM, right, child)
    struct.pack_into("<IQ", e, 116, start, size)
    return e


index_text = b"report.txt\ttext/plain\t4096\r\n".ljust(4096, b" ")
directory = entry("Root Entry", 5, child=1) + entry("INDEX", 2, right=2, start=INDEX_SECTORS[0], size=4096) + \
    entry("ATTACH0000", 2, start=ATTACH_SECTORS[0], size=4096) + entry("", 0)

difat = [FAT_SECTORS[109]] + [FREE] * (SS // 4 - 2) + [END]
body = bytearray(header) + directory
for i in range(len(FAT_SECTORS)):
    body += struct.pack("<128I", *fat[i * 128:(i + 1) * 128])
body += struct.pack("<128I", *difat)
body += index_text
with open(sys.argv[1], "wb") as out:
    out.write(b"P" + body)  # the flag that asks for padding
