#!/usr/bin/python3
"""Cuts a volume image into the member files of an md array, and judges member files afterwards.

Written from md's published layouts, independently of the program under test:

  RAID-0  chunk c lies on member c mod N, at member chunk c div N
  RAID-1  every member holds the whole volume
  RAID-4  stripe s holds N - 1 data chunks; the parity chunk is on the last member
  RAID-5  parity member and data order by layout, stripe s, D = N - 1 data chunks:
            0 left-asymmetric   parity D - s mod N; data in member order, skipping the parity
            1 right-asymmetric  parity s mod N;     data in member order, skipping the parity
            2 left-symmetric    parity D - s mod N; data from parity + 1, wrapping
            3 right-symmetric   parity s mod N;     data from parity + 1, wrapping

Each member file starts with a version-1.2-style superblock at sector 8 (4 KiB), and keeps its
data from a data offset on.

  md_arrays.py split  LEVEL LAYOUT CHUNK N DATA_OFFSET IMAGE FOLDER
  md_arrays.py check  LEVEL LAYOUT CHUNK N DATA_OFFSET IMAGE FOLDER [ABSENT]

`split` writes FOLDER/member0 ... FOLDER/member{N-1}. `check` exits 0 when the members hold IMAGE:
every superblock as written, the mirrors equal, every parity row XORs to zero, and the data put
together again equal IMAGE. The member ABSENT, if given, is not looked at: its data are rebuilt
from the others.
"""

import pathlib
import struct
import sys

SECTOR = 512
SUPERBLOCK_SECTOR = 8
MAGIC = 0xA92B4EFC


def superblock(level, layout, chunk, members, data_offset, data_size, role):
    head = struct.pack("<IIII16s32sQIIIIIQ", MAGIC, 1, 0, 0, bytes(range(16)),
                       b"stelvarin-test".ljust(32, b"\0"), 0, level, layout,
                       data_size & 0xFFFFFFFF, chunk, members, 0)
    tail = struct.pack("<QQQ", data_offset, data_size, 0) + struct.pack("<I", role)
    return (head + tail).ljust(SECTOR * 2, b"\xA5")


class Shape:
    def __init__(self, level, layout, chunk, members, image_size):
        self.level, self.layout, self.chunk, self.members = level, layout, chunk, members
        self.chunk_bytes = chunk * SECTOR
        if image_size % self.chunk_bytes:
            sys.exit("the image must hold whole chunks")
        self.chunks = image_size // self.chunk_bytes
        if level == 0:
            self.data_size = -(-self.chunks // members) * chunk
        elif level == 1:
            self.data_size = image_size // SECTOR
        else:
            self.data_size = -(-self.chunks // (members - 1)) * chunk

    def place(self, c):
        """(member, member chunk) of volume chunk c."""
        n = self.members
        if self.level == 0:
            return c % n, c // n
        d = n - 1
        stripe, index = divmod(c, d)
        return self.data_member(stripe, index), stripe

    def parity_member(self, stripe):
        n, d = self.members, self.members - 1
        if self.level == 4:
            return d
        return d - stripe % n if self.layout in (0, 2) else stripe % n

    def data_member(self, stripe, index):
        n = self.members
        if self.level == 4:
            return index
        parity = self.parity_member(stripe)
        if self.layout in (2, 3):
            return (parity + 1 + index) % n
        return index + 1 if index >= parity else index


def xor(a, b):
    return (int.from_bytes(a, "little") ^ int.from_bytes(b, "little")).to_bytes(len(a), "little")


def split(shape, image, folder, data_offset):
    members = [bytearray(shape.data_size * SECTOR) for _ in range(shape.members)]
    cb = shape.chunk_bytes
    if shape.level == 1:
        members = [bytearray(image) for _ in range(shape.members)]
    else:
        for c in range(shape.chunks):
            member, at = shape.place(c)
            members[member][at * cb:(at + 1) * cb] = image[c * cb:(c + 1) * cb]
        if shape.level in (4, 5):
            for stripe in range(shape.data_size // shape.chunk):
                parity = bytes(cb)
                for m in range(shape.members):
                    if m != shape.parity_member(stripe):
                        parity = xor(parity, members[m][stripe * cb:(stripe + 1) * cb])
                members[shape.parity_member(stripe)][stripe * cb:(stripe + 1) * cb] = parity
    for role, data in enumerate(members):
        block = bytearray(data_offset * SECTOR)
        block[SUPERBLOCK_SECTOR * SECTOR:(SUPERBLOCK_SECTOR + 2) * SECTOR] = superblock(
            shape.level, shape.layout, shape.chunk, shape.members, data_offset, shape.data_size,
            role)
        (folder / f"member{role}").write_bytes(bytes(block) + bytes(data))


def check(shape, image, folder, data_offset, absent):
    faults = []
    members = []
    for role in range(shape.members):
        content = (folder / f"member{role}").read_bytes()
        if role != absent:
            head = content[:data_offset * SECTOR]
            expected = bytearray(data_offset * SECTOR)
            expected[SUPERBLOCK_SECTOR * SECTOR:(SUPERBLOCK_SECTOR + 2) * SECTOR] = superblock(
                shape.level, shape.layout, shape.chunk, shape.members, data_offset,
                shape.data_size, role)
            if head != bytes(expected):
                faults.append(f"the superblock area of member {role} changed")
        members.append(content[data_offset * SECTOR:][:shape.data_size * SECTOR])
    cb = shape.chunk_bytes
    present = [m for m in range(shape.members) if m != absent]

    if shape.level == 1:
        for m in present[1:]:
            if members[m] != members[present[0]]:
                faults.append(f"member {m} differs from member {present[0]}")
        if members[present[0]] != image:
            faults.append("the mirror does not hold the image")
        return faults

    if shape.level in (4, 5):
        stripes = shape.data_size // shape.chunk
        if absent is not None:
            rebuilt = bytearray(shape.data_size * SECTOR)
            for stripe in range(stripes):
                row = bytes(cb)
                for m in present:
                    row = xor(row, members[m][stripe * cb:(stripe + 1) * cb])
                rebuilt[stripe * cb:(stripe + 1) * cb] = row
            members[absent] = bytes(rebuilt)
        else:
            for stripe in range(stripes):
                row = bytes(cb)
                for m in range(shape.members):
                    row = xor(row, members[m][stripe * cb:(stripe + 1) * cb])
                if any(row):
                    faults.append(f"the parity of stripe {stripe} does not add up")
                    break
    elif absent is not None:
        sys.exit("a striped array without a member cannot be judged")

    volume = bytearray()
    for c in range(shape.chunks):
        member, at = shape.place(c)
        volume += members[member][at * cb:(at + 1) * cb]
    if bytes(volume) != image:
        first = next(i for i in range(len(image)) if volume[i] != image[i])
        faults.append(f"the array differs from the image from byte {first} (sector "
                      f"{first // SECTOR})")
    return faults


def main():
    command, level, layout, chunk, n, data_offset, image, folder = sys.argv[1:9]
    absent = int(sys.argv[9]) if len(sys.argv) > 9 else None
    image = pathlib.Path(image).read_bytes()
    shape = Shape(int(level), int(layout), int(chunk), int(n), len(image))
    folder = pathlib.Path(folder)
    if command == "split":
        split(shape, image, folder, int(data_offset))
        print(shape.data_size)
        return 0
    faults = check(shape, image, folder, int(data_offset), absent)
    print("\n".join(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
