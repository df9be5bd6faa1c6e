#!/usr/bin/env python3
"""Writes the member images of a Linux software-RAID array without the kernel: superblocks of
version 0.90, 1.0, 1.1 or 1.2 and the members' data, laid out over a known pattern.

The pattern: array sector k holds the 8-byte little-endian number k * 0x100 + version, repeated.
Writes member0.img... (each MEMBER_SECTORS long) and array.img (the array as it should read).
With --superblock-into IMAGE, writes only the first member's superblock, into the partition of
MEMBER_SECTORS at sector --start of IMAGE, and prints the member's data offset and data sectors:
the room that a file system of the array may take there."""

import argparse
import os
import struct

MAGIC = 0xA92B4EFC
SECTOR = 512
SPARE, FAULTY = 0xFFFF, 0xFFFE


def pattern(array_sectors, version_mark):
    out = bytearray(array_sectors * SECTOR)
    for k in range(array_sectors):
        out[k * SECTOR:(k + 1) * SECTOR] = struct.pack("<Q", k * 0x100 + version_mark) * 64
    return out


def raid5_disks(stripe, n, layout):
    """The parity disk of a stripe and the disks of its data chunks, for the four md layouts."""
    if layout in (0, 2):
        parity = n - 1 - stripe % n
    else:
        parity = stripe % n
    if layout in (0, 1):
        data = [i if i < parity else i + 1 for i in range(n - 1)]
    else:
        data = [(parity + 1 + i) % n for i in range(n - 1)]
    return parity, data


def lay_out(level, layout, n, chunk, used, array):
    """The data region of each of the n positions."""
    regions = [bytearray(used * SECTOR) for _ in range(n)]
    c = chunk * SECTOR
    if level == 1:
        for r in regions:
            r[:] = array[:used * SECTOR]
    elif level == 0:
        for k in range(n * used // chunk):
            regions[k % n][(k // n) * c:(k // n + 1) * c] = array[k * c:(k + 1) * c]
    else:
        for stripe in range(used // chunk):
            if level == 4:
                parity, data = n - 1, list(range(n - 1))
            else:
                parity, data = raid5_disks(stripe, n, layout)
            xor = bytearray(c)
            for i, disk in enumerate(data):
                k = stripe * (n - 1) + i
                piece = array[k * c:(k + 1) * c]
                regions[disk][stripe * c:(stripe + 1) * c] = piece
                xor = bytearray(a ^ b for a, b in zip(xor, piece))
            regions[parity][stripe * c:(stripe + 1) * c] = xor
    return regions


def sb90(uuid, level, layout, chunk, raid_disks, used, members, me, events):
    words = [0] * 1024
    words[0], words[1], words[2] = MAGIC, 0, 90
    words[5] = struct.unpack("<I", uuid[0:4])[0]
    words[6] = 1700000000
    words[7] = level & 0xFFFFFFFF
    words[8] = used // 2
    words[9] = len(members)
    words[10] = raid_disks
    words[13:16] = struct.unpack("<3I", uuid[4:16])
    words[32] = 1700000100
    words[33] = 1  # clean
    active = sum(1 for m in members if m["role"] < raid_disks)
    words[34], words[35] = active, len(members)
    words[36], words[37] = raid_disks - active, len(members) - active
    words[39], words[40] = events & 0xFFFFFFFF, events >> 32
    words[64], words[65] = layout, chunk * SECTOR

    def descriptor(m):
        state = 6 if m["role"] < raid_disks else 0
        return [m["number"], 8, 16 * m["number"] + 1, m["role"], state] + [0] * 27

    for m in members:
        words[128 + 32 * m["number"]:128 + 32 * (m["number"] + 1)] = descriptor(m)
    words[992:1024] = descriptor(me)
    total = sum(words)
    words[38] = ((total & 0xFFFFFFFF) + (total >> 32)) & 0xFFFFFFFF
    return struct.pack("<1024I", *words)


def sb1(uuid, level, layout, chunk, raid_disks, used, offset, data_size, place, me, members,
        events):
    max_dev = 128
    head = bytearray(256)
    struct.pack_into("<III", head, 0, MAGIC, 1, 0)
    head[16:32] = uuid
    head[32:32 + 9] = b"host:test"
    struct.pack_into("<QiiQIi", head, 64, 1700000000, level, layout, used, chunk, raid_disks)
    struct.pack_into("<QQQQI", head, 128, offset, data_size, place, 0xFFFFFFFFFFFFFFFF,
                     me["number"])
    head[168:184] = bytes(range(me["number"] * 16, me["number"] * 16 + 16))
    struct.pack_into("<QQQ", head, 192, 1700000100, events, 0xFFFFFFFFFFFFFFFF)
    struct.pack_into("<I", head, 220, max_dev)
    roles = [SPARE] * max_dev
    for m in members:
        roles[m["number"]] = m["role"] if m["role"] < raid_disks else SPARE
    image = head + struct.pack("<%dH" % max_dev, *roles)
    total = sum(struct.unpack("<%dI" % (len(image) // 4), bytes(image)))
    struct.pack_into("<I", image, 216, ((total & 0xFFFFFFFF) + (total >> 32)) & 0xFFFFFFFF)
    return bytes(image)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True, choices=["0.90", "1.0", "1.1", "1.2"])
    parser.add_argument("--level", type=int, required=True)
    parser.add_argument("--layout", type=int, default=0)
    parser.add_argument("--chunk", type=int, default=64, help="sectors")
    parser.add_argument("--raid-disks", type=int, required=True)
    parser.add_argument("--member-sectors", type=int, required=True)
    parser.add_argument("--numbers", default="", help="device number of each position")
    parser.add_argument("--spares", type=int, default=0)
    parser.add_argument("--stale", type=int, default=-1, help="a position left behind")
    parser.add_argument("--uuid", default="0123456789abcdeffedcba9876543210")
    parser.add_argument("--out")
    parser.add_argument("--superblock-into")
    parser.add_argument("--start", type=int, default=0)
    a = parser.parse_args()

    n, size = a.raid_disks, a.member_sectors
    numbers = [int(x) for x in a.numbers.split(",")] if a.numbers else list(range(n))
    numbers += [max(numbers) + 1 + i for i in range(a.spares)]
    members = [{"number": numbers[i], "role": i if i < n else 0xFFFF} for i in range(len(numbers))]
    offset = 2048 if a.version in ("1.1", "1.2") else 0
    if a.version == "0.90":
        place = (size & ~127) - 128
        room = place
    elif a.version == "1.0":
        place = (size - 16) & ~7
        room = place
    else:
        place = 0 if a.version == "1.1" else 8
        room = size - offset
    chunk = a.chunk if a.level != 1 else 0
    step = max(chunk, 2)
    used = room // step * step
    data_disks = {0: n, 1: 1, 4: n - 1, 5: n - 1}[a.level]
    mark = {"0.90": 0x09, "1.0": 0x10, "1.1": 0x11, "1.2": 0x12}[a.version]
    uuid = bytes.fromhex(a.uuid)
    if a.superblock_into:
        m = members[0]
        if a.version == "0.90":
            sb = sb90(uuid, a.level, a.layout, chunk, n, used, members, m, 20)
        else:
            sb = sb1(uuid, a.level, a.layout, chunk, n, used, offset, room, place, m, members, 20)
        with open(a.superblock_into, "r+b") as f:
            f.seek((a.start + place) * SECTOR)
            f.write(sb)
        print(offset, used)
        return
    array = pattern(data_disks * used, mark)
    regions = lay_out(a.level, a.layout, n, chunk or 1, used, array)

    with open(os.path.join(a.out, "array.img"), "wb") as f:
        f.write(array)
    for i, m in enumerate(members):
        events = 10 if m["role"] == a.stale else 20
        image = bytearray(size * SECTOR)
        if m["role"] < n and m["role"] != a.stale:
            image[offset * SECTOR:(offset + used) * SECTOR] = regions[m["role"]]
        else:
            # A spare or a stale member holds nothing that could pass for the array's data.
            image[offset * SECTOR:(offset + used) * SECTOR] = b"\xA5" * (used * SECTOR)
        if a.version == "0.90":
            sb = sb90(uuid, a.level, a.layout, chunk, n, used, members, m, events)
        else:
            sb = sb1(uuid, a.level, a.layout, chunk, n, used, offset, room, place, m, members,
                     events)
        image[place * SECTOR:place * SECTOR + len(sb)] = sb
        with open(os.path.join(a.out, "member%d.img" % i), "wb") as f:
            f.write(image)


if __name__ == "__main__":
    main()
