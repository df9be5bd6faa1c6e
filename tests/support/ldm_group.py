#!/usr/bin/env python3
"""Writes the disks of one dynamic disk group, with a volume of every kind over a known pattern.

Every number of the database is big-endian and counted in 512-byte sectors. Each disk gets an MBR
with one partition of type 0x42 over the disk, a public region from sector 63 and the 2048-sector
private region at the disk's end, its primary header at sector 6. With --gpt each disk gets a
GPT (written by sgdisk) of an EFI system, a Microsoft reserved, an LDM metadata partition holding
the private region, and an LDM data partition holding the volumes; the public region is the GPT's
usable range. The pattern byte of volume v,
sector s, byte b is (v * 37 + s * 11 + b) mod 256; RAID-5 parity is left-symmetric. A JSON
description of the group goes to stdout.
"""

import argparse
import json
import pathlib
import struct
import subprocess
import uuid

SECTOR = 512
DISK_SECTORS = 32768
PRIV_LEN = 2048
PUB_START = 63
CONFIG_START, CONFIG_SIZE = 17, 1481
LOG_START, LOG_SIZE = 1498, 224
LAST_VBLK = 5808
TIME = 133500000000000000  # a file time in 2024
STRIPE = 128

CONCAT, STRIPED, RAID = 2, 1, 3


CONTENT = {}  # volume index to the bytes that stand for its pattern


def pattern(volume, sector, count=1):
    if volume in CONTENT:
        data = CONTENT[volume][sector * SECTOR:(sector + count) * SECTOR]
        return data + bytes(count * SECTOR - len(data))
    out = bytearray()
    for s in range(sector, sector + count):
        base = (volume * 37 + s * 11) % 256
        out += bytes((base + b) % 256 for b in range(SECTOR))
    return bytes(out)


def number(value):
    raw = b"" if value == 0 else value.to_bytes((value.bit_length() + 7) // 8, "big")
    return bytes([len(raw)]) + raw


def text(value):
    raw = value.encode()
    return bytes([len(raw)]) + raw


def checksum(sector):
    return sum(b for i, b in enumerate(sector) if i not in (10, 11)) & 0xFFFF


def stamp(sector):
    sector = bytearray(sector)
    sector[10:12] = struct.pack(">H", checksum(sector))
    return bytes(sector)


def blocks_of(kind, version, flags, data):
    """The VBLK blocks of one record, headers filled later; data start at 0x18."""
    first = bytearray(128)
    first[0x12] = flags
    first[0x13] = version << 4 | kind
    first[0x14:0x18] = struct.pack(">I", len(data))
    chunks = [data[:104]]
    rest = data[104:]
    while rest:
        chunks.append(rest[:112])
        rest = rest[112:]
    first[0x18:0x18 + len(chunks[0])] = chunks[0]
    blocks = [first]
    for chunk in chunks[1:]:
        block = bytearray(128)
        block[16:16 + len(chunk)] = chunk
        blocks.append(block)
    if len(data) in (104,) or (len(data) > 104 and (len(data) - 104) % 112 == 0):
        blocks.append(bytearray(128))  # a record ending at a block's end takes one more block
    return blocks


class Group:
    def __init__(self, disks, name, disk_version=3, swapped=False, foreign=0):
        self.disk_version = disk_version
        self.swapped = swapped
        self.rid = 0
        self.records = []
        self.name = name
        # Another host's group has GUIDs of its own.
        self.dg_guid = str(uuid.UUID(int=0x9875 + foreign if foreign else 0x1234))
        self.host_guid = str(uuid.UUID(int=0x5678 + foreign))
        disk_base = 0x0D15C0A1 + foreign
        self.disk_guids = [str(uuid.UUID(int=(disk_base << 96) + (0xB2C3 << 80) + i)) for i in range(disks)]
        self.volume_base = 0xAB0000 + (foreign << 16)
        self.disk_rids = []
        self.volumes = []
        self.log_id = 5

    def next_rid(self):
        self.rid += 1
        return self.rid

    def add(self, kind, version, flags, rid, name, body):
        self.records.append(blocks_of(kind, version, flags, number(rid) + text(name) + body))

    def build(self, volumes):
        dg_rid = self.next_rid()
        self.add(5, 3, 0x08, dg_rid, self.name,
                 text(self.dg_guid) + struct.pack(">IQ", 0, self.log_id) + number(1) + number(1))
        for i, guid in enumerate(self.disk_guids):
            rid = self.next_rid()
            self.disk_rids.append(rid)
            if self.disk_version == 4:
                # A binary GUID, in the byte order of its text or with the first groups swapped.
                value = uuid.UUID(guid)
                binary = value.bytes_le if self.swapped else value.bytes
                self.add(4, 4, 0, rid, f"Disk{i + 1}", binary + bytes(16) + text("") +
                         struct.pack(">IQ", 0, self.log_id))
            else:
                self.add(4, 3, 0, rid, f"Disk{i + 1}",
                         text(guid) + text("") + struct.pack(">IQ", 0, self.log_id))
        for number_, spec in enumerate(volumes, start=1):
            self.volume(number_, spec)

    def volume(self, index, spec):
        kind, size = spec["kind"], spec["size"]
        rid = self.next_rid()
        plexes = spec["plexes"]
        raid = plexes[0]["layout"] == RAID
        name = ("Raid" if raid else "Stripe" if plexes[0]["layout"] == STRIPED else "Volume") + str(index)
        guid = uuid.UUID(int=self.volume_base + index).bytes
        body = (text("raid5" if raid else "gen") + text("") + b"ACTIVE".ljust(14, b"\0") +
                bytes([4 if raid else 3]) + number(index + 4) + struct.pack(">I", 0) +
                number(len(plexes)) + struct.pack(">QQ", self.log_id, 0) + number(size) +
                number(0) + struct.pack(">I", 7) + guid)
        self.add(1, 5, 0, rid, name, body)
        description = {"name": name, "kind": kind, "size": size, "index": index,
                       "guid": str(uuid.UUID(bytes=guid)), "plexes": []}
        for p, plex in enumerate(plexes, start=1):
            plex_rid = self.next_rid()
            layout = plex["layout"]
            columns = len(plex["subdisks"]) if layout != CONCAT else 0
            flags = 0x10 if layout != CONCAT else 0
            body = (text("ACTIVE") + bytes([layout]) + struct.pack(">I", 0) +
                    number(len(plex["subdisks"])) + struct.pack(">QQ", self.log_id, 0) +
                    number(rid) + number(0))
            if flags:
                body += number(STRIPE) + number(columns)
            self.add(2, 3, flags, plex_rid, f"{name}-{p:02d}", body)
            offset = 0
            subs = []
            for column, (disk, start, length) in enumerate(plex["subdisks"]):
                sd_rid = self.next_rid()
                volume_offset = offset if layout == CONCAT else 0
                body = (struct.pack(">IQQQ", 0, self.log_id, start, volume_offset) + number(length) +
                        number(plex_rid) + number(self.disk_rids[disk]))
                sd_flags = 0
                if layout != CONCAT:
                    sd_flags = 0x08
                    body += number(column)
                self.add(3, 3, sd_flags, sd_rid, f"Disk{disk + 1}-{sd_rid:02d}", body)
                subs.append({"disk": disk, "start": start, "length": length, "offset": volume_offset})
                offset += length
            description["plexes"].append({"layout": layout, "subdisks": subs})
        self.volumes.append(description)

    def config_area(self, timestamp):
        area = bytearray(CONFIG_SIZE * SECTOR)
        counts = {1: 0, 2: 0, 3: 0, 4: 0}
        index = 4
        for group_number, blocks in enumerate(self.records, start=1):
            kind = blocks[0][0x13] & 0x0F
            if kind in counts:
                counts[kind] += 1
            for fragment, block in enumerate(blocks):
                block[0:16] = b"VBLK" + struct.pack(">IIHH", index, group_number, fragment, len(blocks))
                area[index * 128:(index + 1) * 128] = block
                index += 1
        for empty in range(index, LAST_VBLK + 1):
            area[empty * 128:empty * 128 + 8] = b"VBLK" + struct.pack(">I", empty)
        vmdb = bytearray(SECTOR)
        vmdb[0:0x16] = b"VMDB" + struct.pack(">IIIHHH", LAST_VBLK, 128, 512, 1, 4, 10)
        vmdb[0x16:0x16 + len(self.name)] = self.name.encode()
        vmdb[0x35:0x35 + 36] = self.dg_guid.encode()
        vmdb[0x75:0x85] = struct.pack(">QQ", self.log_id, self.log_id)
        vmdb[0x85:0x95] = struct.pack(">IIII", counts[1], counts[2], counts[3], counts[4])
        vmdb[0xA1:0xAD] = struct.pack(">III", counts[1], counts[2], counts[3])
        vmdb[0xBD:0xC5] = struct.pack(">Q", timestamp)
        area[0:SECTOR] = vmdb
        return area


GPT_FIRST_USABLE = 34
GPT_PRIV_START = 6144
GPT_DATA_START = 8192
LDM_METADATA = "5808C8AA-7E8F-42E0-85D2-E1E90434CFB3"
LDM_DATA = "AF9B60A0-1431-4F62-BC68-3311714A69AD"
EFI_SYSTEM = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B"
MS_RESERVED = "E3C9E316-0B5C-4DB8-817D-F92DF00215AE"


def privhead(group, disk, priv_start, timestamp, pub_start, pub_len, minor):
    head = bytearray(SECTOR)
    head[0:8] = b"PRIVHEAD"
    head[0x0C:0x30] = struct.pack(">HHQQQQ", 2, minor, timestamp, 1, 2047, 1856)
    head[0x30:0x30 + 36] = group.disk_guids[disk].encode()
    head[0x70:0x70 + 36] = group.host_guid.encode()
    head[0xB0:0xB0 + 36] = group.dg_guid.encode()
    head[0xF0:0xF0 + len(group.name)] = group.name.encode()
    head[0x10F:0x113] = struct.pack(">I", 0x200)
    head[0x11B:0x163] = struct.pack(">QQQQQQIIQQ", pub_start, pub_len, priv_start,
                                    PRIV_LEN, 2, 2045, 1, 1, CONFIG_SIZE, LOG_SIZE)
    return stamp(head)


def tocblock(sequence):
    toc = bytearray(SECTOR)
    toc[0:8] = b"TOCBLOCK"
    toc[0x0C:0x14] = struct.pack(">Q", sequence)
    for offset, name, start, size in ((0x24, b"config", CONFIG_START, CONFIG_SIZE),
                                      (0x46, b"log", LOG_START, LOG_SIZE)):
        toc[offset:offset + 34] = (name.ljust(8, b"\0") + struct.pack(">HQQ", 0, start, size) +
                                   bytes([0, 6, 0, 1, 0, 0, 0, 0]))
    return stamp(toc)


def klog():
    sectors = []
    for second in (0, 1):
        log = bytearray(SECTOR)
        log[0:4] = b"KLOG"
        log[0x10:0x18] = struct.pack(">II", 2, second)
        sectors.append(bytes(log))
    return b"".join(sectors)


def mbr(disk_sectors):
    sector = bytearray(SECTOR)
    entry = bytes([0, 0xFE, 0xFF, 0xFF, 0x42, 0xFE, 0xFF, 0xFF]) + struct.pack(
        "<II", PUB_START, disk_sectors - PUB_START)
    sector[0x1BE:0x1CE] = entry
    sector[510:512] = b"\x55\xaa"
    return bytes(sector)


VOLUMES = [
    {"kind": "simple", "size": 2048, "plexes": [{"layout": CONCAT, "subdisks": [(0, 0, 2048)]}]},
    {"kind": "spanned", "size": 2048,
     "plexes": [{"layout": CONCAT, "subdisks": [(0, 2048, 1024), (1, 0, 1024)]}]},
    {"kind": "striped", "size": 2048,
     "plexes": [{"layout": STRIPED, "subdisks": [(0, 3072, 1024), (1, 1024, 1024)]}]},
    {"kind": "mirrored", "size": 2048,
     "plexes": [{"layout": CONCAT, "subdisks": [(0, 4096, 2048)]},
                {"layout": CONCAT, "subdisks": [(1, 2048, 2048)]}]},
    {"kind": "raid5", "size": 2048,
     "plexes": [{"layout": RAID, "subdisks": [(0, 6144, 1024), (1, 4096, 1024), (2, 0, 1024)]}]},
]


def lay_out_data(disks, volume, pub_start):
    """Writes the volume's pattern into the disks' public regions."""
    def put(disk, start, data):
        at = (pub_start + start) * SECTOR
        disks[disk][at:at + len(data)] = data

    size = volume["size"]
    for plex in volume["plexes"]:
        subs = plex["subdisks"]
        if plex["layout"] == CONCAT:
            for sub in subs:
                put(sub["disk"], sub["start"], pattern(volume["index"], sub["offset"], sub["length"]))
        elif plex["layout"] == STRIPED:
            for chunk in range(size // STRIPE):
                sub = subs[chunk % len(subs)]
                row = chunk // len(subs)
                put(sub["disk"], sub["start"] + row * STRIPE,
                    pattern(volume["index"], chunk * STRIPE, STRIPE))
        else:
            members = len(subs)
            data_members = members - 1
            for row in range(size // (STRIPE * data_members)):
                parity_member = data_members - row % members
                parity = bytearray(STRIPE * SECTOR)
                for k in range(data_members):
                    member = (parity_member + 1 + k) % members
                    chunk = row * data_members + k
                    data = pattern(volume["index"], chunk * STRIPE, STRIPE)
                    parity = bytearray(a ^ b for a, b in zip(parity, data))
                    put(subs[member]["disk"], subs[member]["start"] + row * STRIPE, data)
                put(subs[parity_member]["disk"], subs[parity_member]["start"] + row * STRIPE,
                    bytes(parity))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--missing", type=int, action="append", default=[],
                        help="a disk that is not written")
    parser.add_argument("--stalled", type=int, action="append", default=[],
                        help="a disk whose database is older than the others'")
    parser.add_argument("--gpt", action="store_true")
    parser.add_argument("--disk-records", choices=["3", "4", "4-swapped"], default="3",
                        help="the version of the Disk records, and a version 4 GUID's byte order")
    parser.add_argument("--foreign", type=int, nargs="?", const=1, default=0,
                        help="another host's group, by number: GUIDs and name of its own")
    parser.add_argument("--toc-sequence", type=int, default=1,
                        help="the TOCBLOCKs' sequence, which other systems may keep above the header's")
    parser.add_argument("--content", action="append", default=[],
                        help="INDEX=FILE: the volume's data are the file's, not the pattern")
    arguments = parser.parse_args()
    for item in arguments.content:
        index, file = item.split("=", 1)
        CONTENT[int(index)] = pathlib.Path(file).read_bytes()
    group = Group(3, f"ForeignDg{arguments.foreign - 1}" if arguments.foreign else "StelvarinDg0",
                  int(arguments.disk_records[0]), arguments.disk_records == "4-swapped",
                  arguments.foreign)
    if arguments.gpt:
        # The volumes lie in the data partition, past the start of the public region.
        shift = GPT_DATA_START - GPT_FIRST_USABLE
        volumes = [dict(v, plexes=[dict(p, subdisks=[(d, start + shift, length)
                                                     for d, start, length in p["subdisks"]])
                                   for p in v["plexes"]]) for v in VOLUMES]
        priv_start, pub_start = GPT_PRIV_START, GPT_FIRST_USABLE
        pub_len = DISK_SECTORS - 34 - GPT_FIRST_USABLE
    else:
        volumes = VOLUMES
        priv_start, pub_start = DISK_SECTORS - PRIV_LEN, PUB_START
        pub_len = priv_start - PUB_START
    group.build(volumes)
    disks = [bytearray(DISK_SECTORS * SECTOR) for _ in range(3)]
    for volume in group.volumes:
        lay_out_data(disks, volume, pub_start)
    out = pathlib.Path(arguments.out)
    out.mkdir(parents=True, exist_ok=True)
    paths = []
    for i, image in enumerate(disks):
        timestamp = TIME - 10_000_000 if i in arguments.stalled else TIME
        head = privhead(group, i, priv_start, timestamp, pub_start, pub_len,
                        12 if arguments.gpt else 11)
        if arguments.gpt:
            head_sectors = (priv_start + 2047, priv_start + 1856)
        else:
            image[0:SECTOR] = mbr(DISK_SECTORS)
            head_sectors = (6, priv_start + 2047, priv_start + 1856)
        for sector in head_sectors:
            image[sector * SECTOR:(sector + 1) * SECTOR] = head
        for offset in (1, 2, 2045, 2046):
            image[(priv_start + offset) * SECTOR:(priv_start + offset + 1) * SECTOR] = tocblock(arguments.toc_sequence)
        config = group.config_area(timestamp)
        at = (priv_start + CONFIG_START) * SECTOR
        image[at:at + len(config)] = config
        at = (priv_start + LOG_START) * SECTOR
        image[at:at + 2 * SECTOR] = klog()
        path = out / f"disk{i}.img"
        if i not in arguments.missing:
            path.write_bytes(image)
            paths.append(str(path))
            if arguments.gpt:
                subprocess.run(["sgdisk", "-a", "1",
                                f"-n1:2048:4095", f"-t1:{EFI_SYSTEM}",
                                f"-n2:4096:6143", f"-t2:{MS_RESERVED}",
                                f"-n3:{GPT_PRIV_START}:{GPT_PRIV_START + PRIV_LEN - 1}",
                                f"-t3:{LDM_METADATA}",
                                f"-n4:{GPT_DATA_START}:{DISK_SECTORS - 34}", f"-t4:{LDM_DATA}",
                                str(path)], check=True, capture_output=True)
    print(json.dumps({"group": group.name, "guid": group.dg_guid, "disks": paths,
                      "disk_guids": group.disk_guids, "priv_start": priv_start,
                      "pub_start": PUB_START, "volumes": group.volumes}, indent=1))


if __name__ == "__main__":
    main()
