"""A second reader and writer of file archives, which shares nothing with the program.

archive_tool.py list ARCHIVE                  checks all of it; writes each point and its items
archive_tool.py list-set VOLUME...            the same of an archive in volume files, in order
archive_tool.py extract ARCHIVE INDEX FOLDER  writes the files of a point's first drive
archive_tool.py write FORM FOLDER [NAME]      writes an archive of the folder's files on drive C,
                                              in the form "legacy", "1.0", "1.2", "split" or "3.0";
                                              NAME replaces the name of the first file
"""

import dataclasses
import io
import pathlib
import struct
import sys
import zlib

MAGIC = 0x94E18A2C
VOLUME_MAGIC, SET_END_MAGIC = 0x44686EB4, 0x179631B4
LEGACY, RECORD, IDENTIFIER, TREE, END = range(0x64, 0x69)
KEPT = 0x40
WAYS = {1: "as-read", 2: "with-zeros", 3: "cut", 4: "through-copy", 5: "whole", 6: "found"}
ATTRIBUTES, WINDOWS_DATA, DATA = 1, 2, 4
UNNAMED_DATA, SPARSE_BLOCK = 1, 9
NEW, DELETED, DELETED_EARLIER, SPLIT = 1, 3, 4, 5
FOLDER, DRIVE = 0x80, 0x83
CHUNK_SIZE = 131072


@dataclasses.dataclass
class Item:
    name: str
    start: int
    type: int = 0
    state: int = NEW
    children: list = dataclasses.field(default_factory=list)
    length: int = 0
    link: int = 0


class Fields(io.BytesIO):
    def take(self, layout):
        return struct.unpack("<" + layout, self.read(struct.calcsize("<" + layout)))

    def text(self):
        return self.read(2 * self.take("I")[0]).decode("utf-16-le")

    def items(self):
        return [self.item() for _ in range(self.take("I")[0])]

    def item(self):
        children, name, _ = self.items(), self.text(), self.text()
        _, _, start, _, kind, state, _, length, link, extra = self.take("QIQQIIIQII")
        self.read(extra)
        return Item(name, start, kind, state, children, length, link)

    def record(self):
        *version, reserved, index, start, _ = self.take("II48sIQQ")
        assert version in ([2, 0], [2, 1]) and not any(reserved)
        fields = (index, start, self.text(), *self.take("IIIQ"))
        return fields + (self.take("Q") if version == [2, 1] else (0,))

    def kept(self):
        entries = []
        for _ in range(self.take("I")[0]):
            path = self.text()
            ranges = [(self.text(), *self.take("QQ")) for _ in range(self.take("I")[0])]
            entries.append((path, ranges, self.take("Q")[0]))
        more = self.take("Q")[0]
        places, more_places = [], 0
        if self.tell() < len(self.getvalue()):
            for _ in range(self.take("I")[0]):
                way = self.take("I")[0]
                places.append((way, self.text(), self.text(), self.text()))
            more_places = self.take("Q")[0]
        return entries, more, places, more_places


def read_stream(archive, at):
    inflater, content, end = zlib.decompressobj(-15), b"", at + 1
    while not inflater.eof:
        piece = archive[end:end + 65536]
        assert piece
        content += inflater.decompress(piece)
        end += len(piece) - len(inflater.unused_data)
    assert struct.unpack_from("<I", archive, end)[0] == zlib.crc32(content)
    return archive[at], content, end + 4


def read_points(archive):
    points, at = [], 0
    while at < len(archive):
        start = at
        while archive[at] != RECORD:
            at = read_stream(archive, at)[2]
        header, records = at, []
        while archive[at] == RECORD:
            _, content, at = read_stream(archive, at)
            records.append(Fields(content).record())
        kind, tree, at = read_stream(archive, at)
        assert kind == TREE and read_stream(archive, at)[:2] == (END, b"")
        at = read_stream(archive, at)[2] + 12
        assert struct.unpack_from("<QI", archive, at - 12) == (header, MAGIC)
        assert records[0][:2] == (len(points), start) and records[0][6] == header
        assert records[1:] == [record for record, _ in points[::-1]][:len(records) - 1]
        points.append((records[0], Fields(tree).items()))
    return points


def read_region(archive, item):
    kind, _, at = read_stream(archive, item.start)
    assert kind == IDENTIFIER
    streams = []
    while archive[at] < LEGACY:
        kind, content, at = read_stream(archive, at)
        streams.append((kind, content))
    assert item.length == 0 or at <= item.start + item.length
    return streams


def file_content(streams):
    if DATA in streams:
        return streams[DATA]
    records, content = Fields(streams[WINDOWS_DATA]), b""
    while records.tell() < len(streams[WINDOWS_DATA]):
        kind, _, size, name_size = records.take("IIQI")
        data = records.read(name_size + size)
        if kind == UNNAMED_DATA:
            content += data
        elif kind == SPARSE_BLOCK:
            content = content.ljust(struct.unpack_from("<Q", data)[0], b"\0") + data[8:]
    return content


def walk(items, folder=""):
    for item in items:
        yield folder + item.name, item
        yield from walk(item.children, folder + item.name.rstrip("\\") + "/")


def read_kept(archive, offset):
    if offset == 0:
        return [], 0, [], 0
    kind, content, _ = read_stream(archive, offset)
    assert kind == KEPT
    return Fields(content).kept()


def list_points(archive):
    for (index, _, name, _, kind, compression, _, kept), items in read_points(archive):
        print(f"point {index} kind {kind} compression {compression} {name}")
        entries, more, places, more_places = read_kept(archive, kept)
        for path, ranges, more_ranges in entries:
            for stream, first, last in ranges:
                print(f"zeros {path}{':' + stream if stream else ''} {first}-{last}")
            if more_ranges:
                print(f"zeros {path} and {more_ranges} more")
        if more:
            print(f"zeros of {more} more files")
        for way, owner, place, reason in places:
            print(f"kept {WAYS.get(way, way)} {owner} at {place}: {reason}")
        if more_places:
            print(f"kept {more_places} more places")
        if kept:
            print(f"record at {kept}")
        for path, item in sorted(walk(items), key=lambda pair: pair[0]):
            print(item.state, path + (f" link {item.link}" if item.link else ""))


def extract(archive, index, folder):
    for path, item in walk(read_points(archive)[index][1][0].children):
        if item.type == 0 and item.state not in (DELETED, DELETED_EARLIER):
            (folder / path).parent.mkdir(parents=True, exist_ok=True)
            (folder / path).write_bytes(file_content(dict(read_region(archive, item))))


def text(value):
    units = value.encode("utf-16-le")
    return struct.pack("<I", len(units) // 2) + units


class Writer:
    def __init__(self, form):
        self.form, self.archive = form, b""

    def stream(self, kind, content):
        deflater = zlib.compressobj(6, zlib.DEFLATED, -15)
        self.archive += bytes([kind]) + deflater.compress(content) + deflater.flush()
        self.archive += struct.pack("<I", zlib.crc32(content))

    def region(self, name, streams, **fields):
        item = Item(name, len(self.archive), **fields)
        self.stream(IDENTIFIER, text(name) + bytes(5))
        for kind, content in streams:
            self.stream(kind, content)
        return item

    def file(self, name, content):
        streams = [(ATTRIBUTES, bytes(4)), (DATA, content)]
        if self.form != "split":
            return self.region(name, streams)
        sequence = b""
        for kind, content in streams:
            blocks = [content[at:at + 50000] for at in range(0, len(content), 50000)]
            sequence += bytes([kind]) + b"".join(struct.pack("<I", len(b)) + b for b in blocks)
            sequence += bytes(8)
        item = self.region(name, [], state=SPLIT)
        for number, at in enumerate(range(0, len(sequence), CHUNK_SIZE), 1):
            chunk = [(ATTRIBUTES, bytes(4)), (DATA, sequence[at:at + CHUNK_SIZE])]
            item.children.insert(0, self.region(f"{number:08}", chunk))
        return item

    def items(self, items):
        stored = struct.pack("<I", len(items))
        for item in items:
            stored += self.items(item.children) + text(item.name) + text(item.name)
            stored += struct.pack("<QIQQIII", 0, 0, item.start, 1, item.type, item.state, 0)
            stored += bytes(16 if self.form in ("split", "3.0") else 0)
        return stored

    def finish(self, items):
        header = len(self.archive)
        if self.form == "legacy":
            self.stream(LEGACY, self.items(items) + bytes(20) + text("old") + text(""))
        else:
            version = (2, 0) if self.form == "split" else tuple(map(int, self.form.split(".")))
            record = struct.pack("<II68x", *version) + text("old") + struct.pack("<II", 0, 2)
            self.stream(RECORD, record + (struct.pack("<IQ", 7, header) if version > (1, 0) else b""))
            self.stream(TREE, self.items(items))
            self.stream(END, b"")
        return self.archive + struct.pack("<QI", header, MAGIC)


def write(form, folder, first_name=None):
    writer = Writer(form)
    drive = writer.region("C:\\", [(ATTRIBUTES, struct.pack("<I", 0x10))], type=DRIVE)
    drive.children = [writer.file(path.name, path.read_bytes()) for path in sorted(folder.iterdir())]
    if first_name is not None:
        drive.children[0].name = first_name
    sys.stdout.buffer.write(writer.finish([drive]))


def joined_volumes(paths):
    volumes = [pathlib.Path(path).read_bytes() for path in paths]
    assert all(struct.unpack_from("<I", volume)[0] == VOLUME_MAGIC for volume in volumes)
    last = volumes[-1]
    assert struct.unpack_from("<I", last, len(last) - 4)[0] == SET_END_MAGIC
    shares = struct.unpack_from(f"<{len(volumes)}Q", last, len(last) - 4 - 8 * len(volumes))
    return b"".join(volume[12:12 + share] for volume, share in zip(volumes, shares))


def main(command, *arguments):
    if command == "write":
        return write(arguments[0], pathlib.Path(arguments[1]), *arguments[2:])
    if command == "list-set":
        return list_points(joined_volumes(arguments))
    archive = pathlib.Path(arguments[0]).read_bytes()
    if command == "list":
        return list_points(archive)
    if command == "order":
        for path, _ in walk(read_points(archive)[int(arguments[1])][1]):
            print(path)
        return None
    return extract(archive, int(arguments[1]), pathlib.Path(arguments[2]))


main(*sys.argv[1:])
