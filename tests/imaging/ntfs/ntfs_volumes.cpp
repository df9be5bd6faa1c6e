/*
 * Makes NTFS volumes that are awkward to resize and judges whether a volume is still sound. The
 * system tools create and fill the volumes, while the library's own reader finds places in them
 * and rewrites single records through WithVolume. MakeHardNtfs builds on Shred to fill file
 * records with runs, and IsSoundNtfs sets the tools' view of a volume beside the library's.
 */
#include "ntfs_volumes.h"

#include <numeric>

#include "imaging/ntfs/file_image.h"
#include "imaging/ntfs/ntfs_processor.h"

namespace support {
namespace {

using namespace resizer::ntfs;
constexpr VolumeType kNtfs = VolumeType::kNtfs;

// The disk and processor last as long as the action, so nothing that refers to the volume may
// leave it. The result is a number; actions with nothing to report return 0.
template <typename Action>
uint64_t WithVolume(const Path& image, Action action) {
  FileDisk disk(image);
  resizer::NTFSProcessor processor;
  processor.SetPlacement({.device = &disk, .partition_sectors = uint32_t(disk.sector_count())});
  const auto boot = LoadRecord<BootSector>(processor.LoadSectors(0, 1));
  return action(Volume::LoadMft(processor, Geometry::FromBootSector(boot)));
}

// Much faster than a run of ntfscat for each file.
FileTree CaptureTree(const Path& image) {
  const ScratchDir scratch;
  OutputOf({"wimlib-imagex", "capture", image, scratch / "all.wim", "--compress=none"});
  OutputOf({"wimlib-imagex", "apply", scratch / "all.wim", scratch / "tree"});
  return ReadTree(scratch / "tree");
}

}  // namespace

// Goes through the MFT's runlist, as the MFT may be in pieces. Record 65 of 1024 bytes in clusters
// of 4096 starts at byte 66560 of the MFT: cluster 16 of the stream, 1024 bytes in. Only the start
// is found; a record larger than a cluster may continue elsewhere.
uint64_t OffsetOfRecord(const Path& image, uint32_t number) {
  return WithVolume(image, [&](const Volume& volume) {
    const uint64_t offset = uint64_t{number} * volume.geometry().record_bytes();
    const uint64_t cluster = volume.geometry().cluster_bytes();
    return volume.mft().runlist.Lookup(offset / cluster).lcn * cluster + offset % cluster;
  });
}

// Needs data that lies in clusters, not inside the record, and gives the place of its first
// cluster only.
uint64_t OffsetOfData(const Path& image, uint32_t number) {
  return WithVolume(image, [&](const Volume& volume) {
    StoredRunlist runlist;
    AttributeContext(volume, number).LoadRunlist(AttributeType::kData, {}, runlist);
    return uint64_t{runlist.Lookup(0).lcn} * volume.geometry().cluster_bytes();
  });
}

void DropLabelAttribute(const Path& image) {
  WithVolume(image, [](Volume volume) {
    FileRecord record = volume.LoadRecord(kVolumeRecord);
    std::vector<Bytes> attributes;
    for (const Attribute& attribute : record.Attributes()) {
      // Copied out, since the record they lie in is rewritten below.
      if (!attribute.Is(AttributeType::kVolumeName)) attributes.push_back(attribute.Copy());
    }
    record.SetAttributes(attributes);
    volume.SaveRecord(record);
    return 0;
  });
}

// Scatters a file's clusters until its base record can hold no more runs, keeping the content the
// same.
void Shred(const Path& image, const std::string& name) {
  const std::string facts = OutputOf({"ntfsinfo", "-F", name, image});
  const uint32_t number = std::stoul(facts.substr(facts.find("Inode ") + 6));
  WithVolume(image, [&](Volume volume) {
    const Geometry& geometry = volume.geometry();
    AttributeContext file(volume, number);
    FileImage parts = FileImage::Load(file);
    const std::vector<Stream*> streams = parts.streams();
    const auto is_data = [](const Stream* stream) { return stream->Is(AttributeType::kData); };
    StoredRunlist& runlist = (*std::ranges::find_if(streams, is_data))->runlist;
    const StoredRunlist old = runlist;
    // Read in full beforehand, because the new order reuses the same clusters and writing would
    // destroy parts not yet read.
    const AlignedBuffer data = volume.LoadStream(old, old.end_vcn() * geometry.cluster_bytes());
    const uint64_t step = geometry.cluster_sectors < 8 ? 3 : 1;
    // Near enough for a distance of one byte, and for two at an eighth of the cluster size.
    constexpr size_t kDistance = 21;
    std::vector<uint64_t> order(DivideRoundingUp(old.end_vcn(), step));
    std::iota(order.begin(), order.end(), 0);
    // The start of the MFT must stay.
    for (size_t index = 8; index + kDistance < order.size(); index += 2) {
      // Even indexes trade places with odd ones (8 with 29, 10 with 31), so no part is moved twice
      // and the number of runs keeps growing.
      std::swap(order[index], order[index + kDistance]);
      StoredRunlist next;
      for (const uint64_t part : order) next.Add(old.Slice(part * step, (part + 1) * step));
      // The trial goes into the stream so that Encode sees it, and `next` keeps the last list that
      // fitted, to go back to.
      std::swap(runlist, next);
      if (file.base().CanHold(parts.Encode(geometry))) continue;
      runlist = next;
      break;
    }
    FileRecord record = file.base();
    record.SetAttributes(parts.Encode(geometry));
    volume.WriteStream(runlist, 0, data);
    // Saved after the data: for $MFT the data includes the old record 0, which would otherwise
    // overwrite the new one.
    volume.SaveRecord(record);
    return 0;
  });
}

FileTree MakeHardNtfs(const Path& image, uint32_t mib, uint32_t cluster_sectors, bool compressed) {
  Command options{"-c", std::to_string(cluster_sectors * 512), "-L", "Old"};
  if (compressed) options.push_back("-C");
  MakeVolume(image, kNtfs, mib * kMiB, {}, options);

  FileTree tree = NumberedFiles("many/a file with a long name ", 400 * kKiB, 2 * kKiB);
  tree.merge(SeededTree(3, 20, 40 * kKiB));
  FileTree large = {{"long", RandomContent(2 * kMiB + 77, 1)},
                    {"full", RandomContent(2 * kMiB, 4)},
                    {"text", CompressibleContent(900 * kKiB + 5, 2)},
                    {"sparse", RandomContent(5000, 3)}};
  // Units that save one cluster or a few, then zeros.
  for (size_t unit = 0; unit < 8; ++unit) {
    // Unit 0 gets 56 KiB of random bytes and keeps 8 KiB that compress; unit 7 keeps only 1 KiB.
    std::ranges::copy(RandomContent((56 + unit) * kKiB, unit), &large["text"][unit * 64 * kKiB]);
  }
  std::fill_n(&large["text"][600 * kKiB], 200 * kKiB, 0);
  AddFiles(image, kNtfs, large);  // while the root still passes its compression on
  AddFiles(image, kNtfs, tree);
  if (compressed) {
    // The tool prints this only for a compressed or sparse attribute.
    EXPECT_THAT(OutputOf({"ntfsinfo", "-F", "text", image}), testing::HasSubstr("Compressed size"));
  } else {
    Shred(image, "long");
    Shred(image, "full");
    // More runs than one record takes.
    OutputOf({"ntfsfallocate", "-o", "2200000", "-l", "90000", image, "long"});
    OutputOf({"ntfsfallocate", "-o", "2400000", "-l", "90000", image, "long"});
    // The second range ends at 2400000 + 90000, and what was allocated but not written reads as
    // zeros.
    large["long"].resize(2'490'000);
    EXPECT_THAT(OutputOf({"ntfsinfo", "-F", "long", image}), testing::HasSubstr("ATTRIBUTE_LIST"));
    OutputOf({"ntfsfallocate", "-o", "700000", "-l", "9000", image, "sparse"});
    large["sparse"].resize(709'000);
  }
  // Merged last, once the contents match what the tools made of the files.
  tree.merge(large);
  return tree;
}

// Stops at the first failed check and returns it, so callers may also use it as a question. The
// comparisons of counts at the end are different: they fail the running test directly while the
// result is still success.
testing::AssertionResult IsSoundNtfs(const Path& image, const FileTree& tree,
                                     const resizer::PartitionParameters* information) {
  if (auto clean = VolumeIsClean(image, kNtfs); !clean) return clean;
  if (auto same = SameTree(CaptureTree(image), tree); !same) return same;
  // Looking a name up descends the index, which listing a folder does not.
  if (const auto name = tree.lower_bound("many/a file with a long name 3"); name != tree.end()) {
    if (auto found = CommandSucceeds({"ntfscat", image, name->first}); !found) return found;
  }

  FileDisk disk(image);
  resizer::PartitionParameters read = WholeDisk(disk);
  if (auto checked = Succeeded(resizer::ReadFileSystemStructures(read)); !checked) return checked;
  EXPECT_EQ(read.state_flags, 0u);
  // The counts that an operation left in its target must equal those of a fresh reading.
  if (information) {
    EXPECT_EQ(read.blocks, information->blocks);
    EXPECT_EQ(read.free_blocks, information->free_blocks);
    EXPECT_EQ(read.free_inodes, information->free_inodes);
    EXPECT_EQ(read.required_clusters[0], information->required_clusters[0]);
  }
  return testing::AssertionSuccess();
}

}  // namespace support
