"""A second reader of the image format, which shares nothing with the program.

decode_image.py item FOLDER INDEX   writes the sectors of an item; those not stored are zeros
decode_image.py plain-item FILE INDEX  the same, of one plain file whose streams were laid out by
                                   hand: their geometry is not that of a file system
decode_image.py verifier FOLDER     writes the password verifier as a "$1$" text
decode_image.py zeros FOLDER        writes the zero map, a line a range
decode_image.py damage FOLDER       writes the damage that the points kept, a line a volume
decode_image.py fast-zip            deflates the standard input as compression level 1 must
"""

import hashlib
import pathlib
import re
import struct
import sys
import zlib


def join_volumes(folder):
    volumes, sets, names = {}, set(), {}
    for path in pathlib.Path(folder).iterdir():
        data = path.read_bytes()
        magic, identity, number = struct.unpack_from("<III", data)
        assert magic == 0x44686EB4 and number not in volumes
        volumes[number] = data
        sets.add(identity)
        names[number] = re.fullmatch(r"(.*?)(\d*)(\.[^.]*)?", path.name).groups("")
    count = len(volumes)
    assert len(sets) == 1 and sorted(volumes) == list(range(1, count + 1))
    # Volume i is called stem + i + extension; the first may have the plain name, and has it alone.
    assert len({(stem, extension) for stem, _, extension in names.values()}) == 1
    assert all(names[i][1] == str(i) for i in range(2, count + 1))
    assert names[1][1] in (("",) if count == 1 else ("", "1"))
    *sizes, mark = struct.unpack(f"<{count}QI", volumes[count][-8 * count - 4:])
    assert mark == 0x179631B4
    for number, size in enumerate(sizes, 1):
        assert 12 + size <= len(volumes[number])
    # Between the data and the sizes of the last volume there are only zeros.
    assert not volumes[count][12 + sizes[-1]:-8 * count - 4].strip(b"\0")
    return b"".join(volumes[i + 1][12:12 + size] for i, size in enumerate(sizes))


def parse_records(block):
    records, at = {}, 0
    while at < len(block):
        key, length = struct.unpack_from("<HB", block, at)
        at += 3
        if length & 0x80:
            length = (length & 0x7F) << 8 | block[at]
            assert length >= 0x80
            at += 1
        assert at + length <= len(block)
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
    assert magic == 0x94E18A2B and 0 < length <= len(image) - 8
    records = parse_records(image[-8 - length:-8])
    assert set(records) <= {0, 1, 3, 34, 97, 98, 157} and 1 in records
    assert 98 not in records or len(records[98]) <= 20
    return records


def items(image):
    table = extent(image, trailer(image), 0)
    assert table
    while table:
        size = int.from_bytes(table[:2], "little")
        assert 2 < size <= len(table)
        yield parse_records(table[2:size])
        table = table[size:]


def unpack(header, stored):
    if 99 not in header:
        inflater = zlib.decompressobj()
        data = inflater.decompress(stored)
        assert inflater.eof and not inflater.unused_data
        return data
    assert zlib.adler32(stored[:-4]) == int.from_bytes(stored[-4:], "little")
    return stored[:-4]


POINT = {96, 97, 136, 145, 146, 158, 160}


HIDE_MODE = {105, 128}
DISK = {0, 1, 2, 7, 18, 72, 73, 74, 75, 76, *range(77, 89), 128, 129, 149, 150, 151, 152}
FS_TYPES = {9, 137, 10, 132, 12, 11, 130, 13, 101, 14, 15, 16}
PARTITION = {0, 1, 93, 94, 147, 148, *FS_TYPES, 23, 24, 25, 26, 92, 133, 134, 135, 139, 114, 131,
             2, 3, *range(17, 23), *range(27, 49), 119, 8, 91, 115, 116, 117, 95, 118, 103, 104,
             138, 153, 154, 49, 50, 51, 102, *range(108, 114), 100, 53, 54, 55,
             90, *range(56, 69), 107, 69, 70, 71, 106, 129, 159}


def check_items(listed):
    assert 96 in listed[0] and not {145, 146, 158} & set(listed[0])
    for records in listed:
        if 96 in records:
            assert set(records) <= POINT and len({145, 146, 158} & set(records)) <= 1
            assert len(records.get(160, b"")) <= 16
        elif 105 in records:
            assert set(records) <= HIDE_MODE
        elif 72 in records:
            assert set(records) <= DISK and 18 in records and 74 in records
        else:
            assert set(records) <= PARTITION and len(FS_TYPES & set(records)) == 1, sorted(records)
            assert 94 not in records or 1 in records


EMPTY, EXTENT = 0x7FFFFFFF, 0x7FFFFFFE


def tree_chunks(image, header, rest):
    """The chunks of a random-access stream, found through its tree of storage blocks."""
    assert set(header) <= {2, 3, 4, 5, 6, 20, 99, 140, 155, 156} and not rest
    size = number(trailer(image), 3)
    fan_out, per_chunk, count = (size - 4) // 4, number(header, 20), number(header, 6)
    assert number(header, 140) == size // number(header, 2) and per_chunk >= 4
    span, root = 1, number(header, 156) if 156 in header else EMPTY
    while span * fan_out <= count * per_chunk:
        span *= fan_out

    def block(index):
        data = image[index * size:(index + 1) * size]
        assert len(data) == size
        return data

    def node(index):
        data = block(index)
        assert zlib.adler32(data[:-4]) == int.from_bytes(data[-4:], "little")
        return struct.unpack_from(f"<{fan_out}I", data)

    def entry(slot):
        """The raw leaf entry; bit 31 of a block number marks it shared."""
        found, width = root, span * fan_out
        while width > 1:
            if (found & 0x7FFFFFFF) == EMPTY:
                return EMPTY
            found = node(found & 0x7FFFFFFF)[slot % width // (width // fan_out)]
            width //= fan_out
        return found

    for chunk in range(count):
        raw = [entry(chunk * per_chunk + i) for i in range(per_chunk)]
        slots = [value & 0x7FFFFFFF for value in raw]
        if slots[0] == EMPTY:
            continue
        if slots[0] == EXTENT:
            offset, length = raw[1] << 32 | raw[2], raw[3]
            yield chunk, image[offset:offset + length]
            continue
        used = slots[:slots.index(EMPTY)] if EMPTY in slots else slots
        assert EXTENT not in used
        data = b"".join(block(index) for index in used)
        padding = int.from_bytes(data[:4], "little")
        assert padding < size * len(used) - 4 and len(used) == (len(data) - padding + size - 1) // size
        yield chunk, data[4:len(data) - padding]


def first_data_sector(item):
    if 15 in item:
        return number(item, 22) + number(item, 28) * number(item, 27)
    if 14 in item:
        return number(item, 22) + number(item, 28) * number(item, 27) + number(item, 29)
    return 0


def check_partition_header(item, header, slots):
    assert set(header) <= {2, 3, 4, 5, 6, 99}
    sector, spb, bpc, offset = (number(header, key) for key in (2, 3, 4, 5))
    assert sector == number(item, 2) and spb and bpc
    block = number(item, 3) or 1
    assert spb == 1 or block % spb == 0 and (block // spb) & (block // spb - 1) == 0
    spc = spb * bpc
    assert offset == (0 if 90 in item else -first_data_sector(item) % spc)
    assert slots <= number(item, 18) // spc + 2


def stored_chunks(image, header, packed_map, entry_size):
    planes, count, end = unpack(header, packed_map), number(header, 6), 0
    assert len(planes) == count * entry_size
    for slot in range(count):
        code, size = struct.unpack_from("<QI", planes[slot::count])
        assert size or slot < count - 1
        assert size or not planes[slot::count].strip(b"\0")
        assert size or entry_size == 12
        start = end - (code >> 1) if code & 1 else end + (code >> 1)
        end = start + size
        if size:
            yield slot, image[start:end]


def rebuild(image, item):
    metadata = extent(image, item, 0)
    assert 0 < metadata[0] < len(metadata)
    header, packed_map = parse_records(metadata[1:1 + metadata[0]]), metadata[1 + metadata[0]:]
    sector = number(header, 2)
    size = number(item, 18) * sector
    assert packed_map or 155 in header
    if 72 in item:
        assert set(header) <= {2, 4, 6, 99} and sector == number(item, 2)
        disk, last, saved = bytearray(size), -1, 0
        for _, stored in stored_chunks(image, header, packed_map, 16):
            records = list(struct.iter_unpack(f"<I{sector}s", unpack(header, stored)))
            assert 0 < len(records) <= number(header, 4)
            for place, data in records:
                assert last < place
                disk[place * sector:(place + 1) * sector], last = data, place
            saved += len(records)
        assert saved == number(item, 7)
        return disk

    if 155 in header:
        chunks = tree_chunks(image, header, packed_map)
    else:
        if GEOMETRY_CHECKED:
            check_partition_header(item, header, number(header, 6))
        chunks = stored_chunks(image, header, packed_map, 12)
    block, blocks, start = number(header, 3) * sector, number(header, 4), number(header, 5) * sector
    volume, hashes = bytearray(start + size + block * blocks), b""
    for slot, stored in chunks:
        assert len(stored) > (blocks + 7) // 8
        bitmap, data = stored[:(blocks + 7) // 8], unpack(header, stored[(blocks + 7) // 8:])
        hashes += hashlib.md5(bitmap + data).digest()
        present = [i for i in range(blocks) if bitmap[i // 8] >> i % 8 & 1]
        assert len(data) == len(present) * block
        for rank, i in enumerate(present):
            at = (slot * blocks + i) * block
            volume[at:at + block] = data[rank * block:(rank + 1) * block]
    assert 94 not in item or extent(image, item, 93) == hashes
    changes = extent(image, item, 147)
    assert any(len(changes) == length + 16 * sum(bin(byte).count("1") for byte in changes[:length])
               for length in range(1, len(changes) + 1)) or not changes
    return volume[start:start + size]


def check_image(image):
    listed = list(items(image))
    check_items(listed)
    for item in listed:
        if 96 not in item and 105 not in item and 1 in item:
            rebuild(image, item)
    return listed


def verifier_text(image):
    verifier = trailer(image)[98].ljust(20, b"\0")
    salt, digest, text = verifier[:4], verifier[4:], ""
    alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    for group in (0, 6, 12), (1, 7, 13), (2, 8, 14), (3, 9, 15), (4, 10, 5), (11,):
        value = int.from_bytes(bytes(digest[i] for i in group), "big")
        text += "".join(alphabet[value >> 6 * i & 63] for i in range(len(group) + 1))
    return b"$1$" + salt + b"$" + text.encode() + b"\n"


def bits_to_bytes(text):
    """Bits in the order in which they enter the stream, padded to whole bytes."""
    text += "0" * (-len(text) % 8)
    return int(text[::-1], 2).to_bytes(len(text) // 8, "little") if text else b""


def huffman(value, width):
    """A Huffman code, whose highest bit enters the stream first."""
    return format(value, f"0{width}b")


def low_first(value, width):
    return format(value, f"0{width}b")[::-1] if width else ""


# A block that is not final ends with an empty stored block, so that the next one starts on a byte.
EMPTY_STORED = b"\x00\x00\xff\xff"


def stored_blocks(data, final):
    body = b""
    for at in range(0, len(data), 65535):
        block = data[at:at + 65535]
        last = final and at + 65535 >= len(data)
        body += struct.pack("<BHH", last, len(block), ~len(block) & 0xFFFF) + block
    return body


def length_symbol(length):
    """The literal/length symbol of a match, its extra bits and their count."""
    if length == 258:
        return 285, 0, 0
    base, code = 3, 257
    for extra in [0] * 8 + [n for n in range(1, 6) for _ in range(4)]:
        if length < base + (1 << extra):
            return code, length - base, extra
        base += 1 << extra
        code += 1


def fixed_block(data, final):
    """One block of fixed codes, or stored blocks where that does not come out smaller."""
    bits, count = ["1" if final else "0", "10"], [3]

    def put(text):
        bits.append(text)
        count[0] += len(text)

    def symbol(code):
        for first, base, width in (280, 0xC0, 8), (256, 0, 7), (144, 0x190, 9), (0, 0x30, 8):
            if code >= first:
                return put(huffman(base + code - first, width))

    def split(value, base, extra_bits):
        for code, extra in enumerate(extra_bits):
            if value < base + (1 << extra):
                return code, value - base, extra
            base += 1 << extra

    def digest(at):
        return (data[at] << 10 ^ data[at + 1] << 5 ^ data[at + 2]) & 0x7FFF

    table, at, size = [0] * 32768, 1, len(data)
    limit = size + 2 + 5 * ((size - 1) // 65535)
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
            if count[0] // 8 >= limit:
                return stored_blocks(data, final)
            continue
        code, rest, extra = length_symbol(length)
        symbol(code)
        put(low_first(rest, extra))
        code, rest, extra = split(distance, 1, [0] * 2 + [n for n in range(14) for _ in range(2)])
        put(format(code, "05b"))
        put(low_first(rest, extra))
        at += length
        if at + 3 <= size:
            for entered in range(at - (length - 3) % distance - 3, at):
                table[digest(entered)] = entered % 65536
        if count[0] // 8 >= limit:
            return stored_blocks(data, final)
    for code in *data[at:], 256:
        symbol(code)
    if not final:
        put("000")
    return bits_to_bytes("".join(bits)) + (b"" if final else EMPTY_STORED)


def zero_block(size, final):
    """`size` zeros: a literal, matches of 258 at distance 1, and the rest as one match or as
    literals, under codes of lengths chosen for them."""
    matches, rest = divmod(size - 1, 258)
    lengths = [0] * 286
    lengths[285], lengths[0], lengths[256] = 1, 2, 2
    rest_code = None
    if rest >= 3:
        rest_code = length_symbol(rest)
        lengths[256] = lengths[rest_code[0]] = 3
    codes, code = {}, 0
    for width in 1, 2, 3:
        for symbol in range(286):
            if lengths[symbol] == width:
                codes[symbol] = huffman(code, width)
                code += 1
        code <<= 1

    # Every code-length symbol used takes 3 bits: the lengths 0 to 4, and the repeats 16 to 18.
    order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1]
    used = [0, 1, 2, 3, 4, 16, 17, 18]
    header = ["1" if final else "0", "01", low_first(286 - 257, 5), low_first(2 - 1, 5),
              low_first(len(order) - 4, 4)]
    header += [low_first(3 if symbol in used else 0, 3) for symbol in order]

    def length_code(symbol):
        return huffman(used.index(symbol), 3)

    listed, zeros = [], 0
    for length in lengths + [None]:
        if length == 0:
            zeros += 1
            continue
        while zeros >= 11:
            run = min(zeros, 138)
            listed.append(length_code(18) + low_first(run - 11, 7))
            zeros -= run
        if zeros >= 3:
            listed.append(length_code(17) + low_first(zeros - 3, 3))
            zeros = 0
        listed += [length_code(0)] * zeros
        zeros = 0
        if length is not None:
            listed.append(length_code(length))
    listed += [length_code(1)] * 2
    body = [codes[0], (codes[285] + "0") * matches]
    if rest_code:
        body.append(codes[rest_code[0]] + low_first(rest_code[1], rest_code[2]) + "0")
    else:
        body.append(codes[0] * rest)
    body.append(codes[256])
    if not final:
        body.append("000")
    return bits_to_bytes("".join(header + listed + body)) + (b"" if final else EMPTY_STORED)


def zero_runs(data):
    """The runs of zeros that level 1 puts in blocks of their own: whole units of 512 bytes, at
    least 4096 bytes in all."""
    runs, begin = [], 0
    units_end = len(data) - len(data) % 512
    for at in range(0, units_end, 512):
        if any(data[at:at + 512]):
            if at - begin >= 4096:
                runs.append((begin, at))
            begin = at + 512
    if units_end - begin >= 4096:
        runs.append((begin, units_end))
    return runs


def fast_zip(data):
    body, done = b"", 0
    for begin, end in zero_runs(data):
        if begin > done:
            body += fixed_block(data[done:begin], False)
        body += zero_block(end - begin, end == len(data))
        done = end
    if done < len(data):
        body += fixed_block(data[done:], True)
    return b"\x78\x01" + body + zlib.adler32(data).to_bytes(4, "big")


GEOMETRY_CHECKED = True


DAMAGE_KEY = b"kept damage" + bytes(5)
READ_ERROR_KEY = b"read errors" + bytes(5)


def map_entries(image):
    """The entries of the map between the item table and the trailer, as (key, body): any entry
    passes by its count alone, as for a reader that knows none of its kinds."""
    records = trailer(image)
    length = struct.unpack("<I", image[-8:-4])[0]
    gap = image[number(records, 0) + number(records, 1):len(image) - 8 - length]
    if not gap:
        return []
    size, magic = struct.unpack("<II", gap[-8:])
    assert magic == 0x5A0E4D61 and size == len(gap) - 8
    entries, at = [], 0
    while at < size:
        key = gap[at:at + 16]
        (count,) = struct.unpack("<I", gap[at + 16:at + 20])
        assert count > 0
        entries.append((key, gap[at + 20:at + 20 + 16 * count]))
        at += 20 + 16 * count
    assert at == size
    return entries


def zero_map(image):
    """The zero map: one line a range, "point-identity-hex disk first count"."""
    lines = []
    for key, body in map_entries(image):
        if key in (DAMAGE_KEY, READ_ERROR_KEY):
            continue
        for at in range(0, len(body), 16):
            disk, first, sectors = struct.unpack("<IQI", body[at:at + 16])
            lines.append(f"{key.hex()} {disk} {first} {sectors}\n")
    return "".join(lines).encode()


def kept_damage(image):
    """The damage kept: one line a volume, "point-identity-hex partition flags", a tab, all that
    was named of it, a tab, what its entries hold of it. A volume saved sector by sector has
    "read-error" in place of the flags and the backup's words for its damage alone."""
    lines = []
    for key, body in map_entries(image):
        if key not in (DAMAGE_KEY, READ_ERROR_KEY):
            continue
        point = body[:16].hex()
        (volumes,) = struct.unpack("<I", body[16:20])
        at = 20
        for _ in range(volumes):
            partition, flags, whole, beside = struct.unpack("<IIII", body[at:at + 16])
            at += 16
            texts = []
            for units in (whole, beside):
                texts.append(body[at:at + 2 * units].decode("utf-16-le"))
                at += 2 * units
            if key == READ_ERROR_KEY:
                assert flags == 0 and not texts[1]
                lines.append(f"{point} {partition} read-error\t{texts[0]}\n")
            else:
                lines.append(f"{point} {partition} {flags}\t{texts[0]}\t{texts[1]}\n")
        assert len(body) - at < 16 and not any(body[at:])
    return "".join(lines).encode()


def main(command, folder=None, index=None):
    global GEOMETRY_CHECKED
    GEOMETRY_CHECKED = command != "plain-item"
    if command == "fast-zip":
        return fast_zip(sys.stdin.buffer.read())
    image = pathlib.Path(folder).read_bytes() if command == "plain-item" else join_volumes(folder)
    if command == "verifier":
        return verifier_text(image)
    if command == "zeros":
        return zero_map(image)
    if command == "damage":
        return kept_damage(image)
    return rebuild(image, check_image(image)[int(index)])


if __name__ == "__main__":
    sys.stdout.buffer.write(main(*sys.argv[1:]))
