"""Disk image files for the benches: a partition table with one partition, and empty file systems
made by their own tools."""

import ctypes
import os
import subprocess
import sys

MIB = 1 << 20
OFFSET = MIB
PARTITION_TYPES = {"fat32": "c", "ntfs": "7", "ext3": "83"}


def run(*command, text=None, capture=True):
    result = subprocess.run(command, input=text, text=True, capture_output=capture, check=False)
    if result.returncode != 0:
        sys.exit(f"{command[0]} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def data_extents(descriptor):
    """The (start, end) of each run of data of a sparse file, between its holes."""
    end, position = os.fstat(descriptor).st_size, 0
    while position < end:
        try:
            position = os.lseek(descriptor, position, os.SEEK_DATA)
        except OSError:
            return
        hole = os.lseek(descriptor, position, os.SEEK_HOLE)
        yield position, hole
        position = hole


def copy_extents(source, target, offset):
    """Copies the data extents of a sparse file into another at `offset`, leaving holes alone."""
    with open(source, "rb") as reader, open(target, "r+b") as writer:
        for position, hole in data_extents(reader.fileno()):
            while position < hole:
                piece = os.pread(reader.fileno(), min(hole - position, 16 * MIB), position)
                os.pwrite(writer.fileno(), piece, position + offset)
                position += len(piece)


def blank_disk(disk, partition_bytes, file_system):
    disk.unlink(missing_ok=True)
    run("truncate", "-s", str(OFFSET + partition_bytes + MIB), disk)
    run("sfdisk", "--quiet", disk,
        text=f"start={OFFSET // 512}, size={partition_bytes // 512}, "
        f"type={PARTITION_TYPES[file_system]}")


def make_archive_disk(disk, file_system, work, partition_bytes):
    blank_disk(disk, partition_bytes, file_system)
    if file_system == "fat32":
        run("mkfs.fat", "-F", "32", "--offset", str(OFFSET // 512), disk, str(partition_bytes >> 10))
    elif file_system == "ext3":
        run("mke2fs", "-F", "-q", "-t", "ext3", "-I", "128", "-E", f"offset={OFFSET}", disk,
            f"{partition_bytes >> 10}k")
    else:
        volume = work / "ntfs-volume.img"
        volume.unlink(missing_ok=True)
        run("truncate", "-s", str(partition_bytes), volume)
        run("mkntfs", "--force", "--quick", "--quiet", "--sectors-per-track", "63", "--heads",
            "255", "--partition-start", str(OFFSET // 512), volume)
        copy_extents(volume, disk, OFFSET)
        volume.unlink()
    # mkfs.fat and mke2fs sync what they write, the copy above does not; left in the host's cache,
    # it would be written out within the timed job.
    descriptor = os.open(disk, os.O_RDONLY)
    os.fsync(descriptor)
    os.close(descriptor)


class CacheStat(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint64)
                for name in ("cache", "dirty", "writeback", "evicted", "recently_evicted")]


class CacheRange(ctypes.Structure):
    _fields_ = [("offset", ctypes.c_uint64), ("length", ctypes.c_uint64)]


LIBC = ctypes.CDLL(None, use_errno=True)
CACHESTAT = 451  # the same number on every architecture


def uncached_data(path):
    """The bytes of the data of a file (its holes left out) that are not in the host's cache."""
    descriptor = os.open(path, os.O_RDONLY)
    page, missing = os.sysconf("SC_PAGE_SIZE"), 0
    try:
        for position, hole in data_extents(descriptor):
            extent, stat = CacheRange(position, hole - position), CacheStat()
            if LIBC.syscall(CACHESTAT, descriptor, ctypes.byref(extent), ctypes.byref(stat), 0):
                return 0
            missing += (hole - position + page - 1) // page - stat.cache
    finally:
        os.close(descriptor)
    return missing * page
