"""A second reader of the image format, which shares nothing with the program.

decode_image.py item FOLDER INDEX   writes the sectors of an item; those not stored are zeros
decode_image.py verifier FOLDER     writes the password verifier as a "$1$" text
decode_image.py fast-zip            deflates the standard input as compression level 1 must
"""

import hashlib
import pathlib
import struct
import sys
import zlib


def join_volumes(folder):
    volumes = {}
    for path in pathlib.Path(folder).iterdir():
        data = path.read_bytes()
        magic, _, number = struct.unpack_from("<III", data)
        assert magic == 0x44686EB4
        volumes[number] = data
    count = len(volumes)
    *sizes, mark = struct.unpack(f"<{count}QI", volumes[count][-8 * count - 4:])
    assert mark == 0x179631B4
    return b"".join(volumes[i + 1][12:12 + size] for i, size in enumerate(sizes))


def parse_records(block):
    records, at = {}, 0
    while at < len(block):
        key, length = struct.unpack_from("<HB", block, at)
        at += 3
        if length & 0x80:
            length = (length & 0x7F) << 8 | block[at]
            at += 1
        assert all(key > known for known in records)
        records[key] = block[at:at + length]
        assert not records[key].endswith(b"\0")
        at += length
    return records


def number(records, key):
    return int.from_bytes(records.get(key, b""), "little")


def extent(image, records, key):
    return image[number(records, key):number(records, key) + number(records, key + 1)]


def trailer(image):
    length, magic = struct.unpack("<II", image[-8:])
    assert magic == 0x94E18A2B
    return parse_records(image[-8 - length:-8])


def items(image):
    table = extent(image, trailer(image), 0)
    while table:
        size = int.from_bytes(table[:2], "little")
        yield parse_records(table[2:size])
        table = table[size:]


def unpack(header, stored):
    if 99 not in header:
        return zlib.decompress(stored)
    assert zlib.adler32(stored[:-4]) == int.from_bytes(stored[-4:], "little")
    return stored[:-4]


def stored_chunks(image, header, packed_map, entry_size):
    planes, count, end = unpack(header, packed_map), number(header, 6), 0
    assert len(planes) == count * entry_size
    for slot in range(count):
        code, size = struct.unpack_from("<QI", planes[slot::count])
        assert size or slot < count - 1
        start = end - (code >> 1) if code & 1 else end + (code >> 1)
        end = start + size
        if size:
            yield slot, image[start:end]


def rebuild(image, item):
    metadata = extent(image, item, 0)
    header, packed_map = parse_records(metadata[1:1 + metadata[0]]), metadata[1 + metadata[0]:]
    sector = number(header, 2)
    size = number(item, 18) * sector
    if 72 in item:
        disk = bytearray(size)
        for _, stored in stored_chunks(image, header, packed_map, 16):
            for place, data in struct.iter_unpack(f"<I{sector}s", unpack(header, stored)):
                disk[place * sector:(place + 1) * sector] = data
        return disk

    block, blocks, start = number(header, 3) * sector, number(header, 4), number(header, 5) * sector
    volume, hashes = bytearray(start + size + block * blocks), b""
    for slot, stored in stored_chunks(image, header, packed_map, 12):
        bitmap, data = stored[:(blocks + 7) // 8], unpack(header, stored[(blocks + 7) // 8:])
        hashes += hashlib.md5(bitmap + data).digest()
        present = [i for i in range(blocks) if bitmap[i // 8] >> i % 8 & 1]
        assert len(data) == len(present) * block
        for rank, i in enumerate(present):
            at = (slot * blocks + i) * block
            volume[at:at + block] = data[rank * block:(rank + 1) * block]
    assert 94 not in item or extent(image, item, 93) == hashes
    return volume[start:start + size]


def verifier_text(image):
    verifier = trailer(image)[98].ljust(20, b"\0")
    salt, digest, text = verifier[:4], verifier[4:], ""
    alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    for group in (0, 6, 12), (1, 7, 13), (2, 8, 14), (3, 9, 15), (4, 10, 5), (11,):
        value = int.from_bytes(bytes(digest[i] for i in group), "big")
        text += "".join(alphabet[value >> 6 * i & 63] for i in range(len(group) + 1))
    return b"$1$" + salt + b"$" + text.encode() + b"\n"


def fast_zip(data):
    bits = ["110"]

    def low_first(value, count):
        bits.append(format(value, f"0{count}b")[::-1] if count else "")

    def symbol(code):
        for first, base, width in (280, 0xC0, 8), (256, 0, 7), (144, 0x190, 9), (0, 0x30, 8):
            if code >= first:
                return bits.append(format(base + code - first, f"0{width}b"))

    def split(value, base, extra_bits):
        for code, extra in enumerate(extra_bits):
            if value < base + (1 << extra):
                return code, value - base, extra
            base += 1 << extra

    def digest(at):
        return (data[at] << 10 ^ data[at + 1] << 5 ^ data[at + 2]) & 0x7FFF

    table, at, size = [0] * 32768, 1, len(data)
    symbol(data[0])
    while at + 3 <= size:
        distance, length = (at - table[digest(at)]) % 65536, 0
        while (1 <= distance <= 32768 and length < 258 and at + length < size
               and data[at + length] == data[at + length - distance]):
            length += 1
        if length < 3 or length == 3 and distance > 16384:
            table[digest(at)] = at % 65536
            symbol(data[at])
            at += 1
            continue
        code, rest, extra = split(length, 3, [0] * 4 + [n for n in range(6) for _ in range(4)])
        symbol(285 if length == 258 else 257 + code)
        low_first(rest, 0 if length == 258 else extra)
        code, rest, extra = split(distance, 1, [0] * 2 + [n for n in range(14) for _ in range(2)])
        bits.append(format(code, "05b"))
        low_first(rest, extra)
        at += length
        if at + 3 <= size:
            for entered in range(at - (length - 3) % distance - 3, at):
                table[digest(entered)] = entered % 65536
    for code in *data[at:], 256:
        symbol(code)
    text = "".join(bits)
    body = int(text[::-1], 2).to_bytes((len(text) + 7) // 8, "little")
    return b"\x78\x01" + body + zlib.adler32(data).to_bytes(4, "big")


def main(command, folder=None, index=None):
    if command == "fast-zip":
        return fast_zip(sys.stdin.buffer.read())
    image = join_volumes(folder)
    if command == "verifier":
        return verifier_text(image)
    return rebuild(image, list(items(image))[int(index)])


if __name__ == "__main__":
    sys.stdout.buffer.write(main(*sys.argv[1:]))
