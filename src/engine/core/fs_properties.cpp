// The properties of a file system.
#include "engine/core/fs_vocabulary.h"
#include "engine/core/properties.h"

namespace engine {
namespace {

using resizer::FsType;
using Fs = resizer::PartitionParameters;

template <auto kMember>
DaValue Field(const Fs& fs) {
  return fs.*kMember;
}

template <DaId kId>
DaValue Option(const Fs& fs) {
  return (fs.options & da_option_bit(kId)) != 0 ? DaOption::kOn : DaOption::kOff;
}

DaValue FreeSectors(const Fs& fs) { return fs.block_size * fs.free_blocks; }

DaValue FatBits(const Fs& fs) {
  if (fs.type == FsType::kFat32) return 32;
  if (fs.type != FsType::kFat16) return 0;
  return (fs.options & resizer::fs_option::kFat12) != 0 ? 12 : 16;
}

constexpr Property<const Fs&> kProperties[] = {
    {DaId::check, Field<&Fs::valid>},
    {DaId::label, Field<&Fs::label>},
    {DaId::sernum, Field<&Fs::identifier>},
    {DaId::begin, Field<&Fs::start_sector>},
    {DaId::size, Field<&Fs::partition_sectors>},
    {DaId::disk,
     [](const Fs& fs) -> DaValue {
       const auto* disk = dynamic_cast<const disks::smart_op_disk*>(fs.device);
       return disk ? disk->GetOrdinal() : 0;
     }},
    {DaId::fs, Field<&Fs::type>},
    {DaId::fs_size, Field<&Fs::fs_sectors>},
    {DaId::fs_warnings, Field<&Fs::state_flags>},
    {DaId::fs_error, [](const Fs& fs) -> DaValue { return fs.read_error.Code(); }},
    {DaId::fs_error_text, [](const Fs& fs) -> DaValue { return ErrorText(fs.read_error); }},
    {DaId::fs_kept_damage, [](const Fs& fs) -> DaValue { return fs.kept_damage; }},
    // By the system on which this program runs.
    {DaId::can_mount, [](const Fs& fs) -> DaValue { return IsFat(fs.type); }},

    {DaId::block, Field<&Fs::block_size>},
    {DaId::blocks, Field<&Fs::blocks>},
    {DaId::blocks_bad, Field<&Fs::bad_blocks>},
    {DaId::blocks_free, Field<&Fs::free_blocks>},
    {DaId::blocks_free_dyn, Field<&Fs::free_blocks>},
    {DaId::free, FreeSectors},
    {DaId::free_dyn, FreeSectors},
    {DaId::is_free_known,
     [](const Fs& fs) -> DaValue { return da_fs_type_counts_free(fs.type) && fs.blocks != 0; }},
    {DaId::useful, Field<&Fs::file_bytes>},
    {DaId::useful_high, [](const Fs& fs) -> DaValue { return fs.file_bytes >> 32; }},
    {DaId::safe_shrink_size, Field<&Fs::safe_end_sectors>},
    {DaId::journal, Field<&Fs::journal_size>},

    {DaId::boot, Field<&Fs::reserved_sectors>},
    {DaId::fat, Field<&Fs::fat_sectors>},
    {DaId::fats, Field<&Fs::fat_count>},
    {DaId::fat_type, FatBits},
    {DaId::root_entries,
     [](const Fs& fs) -> DaValue { return fs.root_sectors * kEntriesPerRootSector; }},
    {DaId::root_used, Field<&Fs::root_entries>},

    {DaId::inode, Field<&Fs::inode_size>},
    {DaId::inodes, Field<&Fs::inodes>},
    {DaId::inodes_free, Field<&Fs::free_inodes>},
    {DaId::inode_bytes, Field<&Fs::bytes_per_inode>},
    {DaId::files, Field<&Fs::files>},
    {DaId::dirs, Field<&Fs::directories>},
    {DaId::links_hard, Field<&Fs::hard_links>},
    {DaId::links_sym, Field<&Fs::symbolic_links>},
    {DaId::devs_blk, Field<&Fs::block_devices>},
    {DaId::devs_char, Field<&Fs::character_devices>},
    {DaId::sockets, Field<&Fs::sockets>},
    {DaId::fifos, Field<&Fs::fifos>},

    {DaId::opt_fat12, Option<DaId::opt_fat12>},
    {DaId::opt_ext2_sparse_super, Option<DaId::opt_ext2_sparse_super>},
    {DaId::opt_ext2_filetype, Option<DaId::opt_ext2_filetype>},
    {DaId::opt_ext2_large_file, Option<DaId::opt_ext2_large_file>},
    {DaId::opt_ext2_ext_attr, Option<DaId::opt_ext2_ext_attr>},
    {DaId::opt_ext2_dir_prealloc, Option<DaId::opt_ext2_dir_prealloc>},
    {DaId::opt_ext2_dir_index, Option<DaId::opt_ext2_dir_index>},
    {DaId::opt_ext2_meta_bg, Option<DaId::opt_ext2_meta_bg>},
    {DaId::opt_ext2_resize_inode, Option<DaId::opt_ext2_resize_inode>},
    {DaId::opt_reiserfs_3_5, Option<DaId::opt_reiserfs_3_5>},
    {DaId::opt_xfs_4, Option<DaId::opt_xfs_4>},
};

}  // namespace

bool IsFsProperty(DaId id) { return FindProperty(kProperties, id) != nullptr; }

DaValue ReadFsProperty(DaId id, const Fs& information) {
  return Required(FindProperty(kProperties, id), DaError::kUnknownId).read(information);
}

}  // namespace engine
