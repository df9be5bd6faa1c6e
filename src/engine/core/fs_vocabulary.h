// What the engine and its callers know about the types of file system: their names, partition
// types, labels and properties.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/da_id.h"
#include "imaging/volume/partition_parameters.h"

// `root_entries` counts entries, a FAT root directory whole sectors.
inline constexpr uint32_t kEntriesPerRootSector = 16;

// The names that journals use. Empty for an unknown type.
std::string_view da_fs_type_name(resizer::FsType type);
std::optional<resizer::FsType> da_fs_type_of_name(std::string_view name);

resizer::FsType da_fs_type_from_partition_type(uint8_t partition_type);
// `options` are resizer::fs_option bits.
uint8_t da_partition_type_for_fs(resizer::FsType type, bool lba, uint32_t sectors,
                                 uint32_t options);
bool da_fs_matches_partition_type(resizer::FsType type, uint8_t partition_type);
// Whether a copy or a resize can turn `from` into `to`.
bool da_fs_types_compatible(resizer::FsType from, resizer::FsType to);

// In bytes; 0 where the file system has none.
uint32_t da_fs_label_max_length(resizer::FsType type);
uint32_t da_fs_serial_length(resizer::FsType type);

bool da_is_fat_type(resizer::FsType type);
bool da_is_ntfs_type(resizer::FsType type);
bool da_is_linux_fs_type(resizer::FsType type);
bool da_is_ext_fs_type(resizer::FsType type);
// These count in clusters, the others in blocks.
bool da_is_windows_fs_type(resizer::FsType type);
bool da_fs_type_has_journal(resizer::FsType type);
bool da_fs_type_has_hard_links(resizer::FsType type);
bool da_fs_type_counts_free(resizer::FsType type);
bool da_fs_type_counts_inodes(resizer::FsType type);
// Whether `check` counts its blocks, files and folders: every type but HPFS and swap.
bool da_fs_has_statistics(resizer::FsType type);
bool da_fs_block_size_selectable(resizer::FsType type);
// The other labels are in a code page.
bool da_fs_label_is_utf16(resizer::FsType type);

// Between the bytes of `label` and text. Trailing blanks are dropped; a long text is cut.
std::u16string da_decode_label(const resizer::LabelBytes& label, resizer::FsType type);
resizer::LabelBytes da_encode_label(std::u16string_view text, resizer::FsType type);

// The resizer::fs_option bit of an opt_ or desired_opt_ property; 0 for any other.
uint32_t da_option_bit(DaId id);
