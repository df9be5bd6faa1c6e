/*
 * Reads and changes the metadata that files and directories share. Most changes go through Update,
 * which edits the standard information and the copies of the file's names in its record, then
 * carries the same values to the entries in the parent folders' indexes. Rights come from the
 * volume's shared table when the standard information holds a non-zero id, else from the record's
 * own descriptor attribute, else from a built-in default. The methods are const because they alter
 * the record on the volume, not this object, which holds just the pointer to it.
 */
#include "files/ntfs/ntfs_file_object.h"

#include "files/ntfs/damage.h"
#include "files/ntfs/ntfs_directory.h"
#include "files/ntfs/ntfs_driver.h"
#include "files/ntfs/ntfs_time.h"
#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

constexpr size_t kReadPiece = 100 * kKiB;

// clang-format off
constexpr uint8_t kBuiltInDescriptor[] = {
    // Self-relative, with an access list; the offsets of owner, group, audit list and access list.
    1, 0, 0x04, 0x80,  20, 0, 0, 0,  36, 0, 0, 0,  0, 0, 0, 0,  48, 0, 0, 0,
    1, 2, 0, 0, 0, 0, 0, 5,  32, 0, 0, 0,  0x20, 2, 0, 0,  // Administrators, S-1-5-32-544
    1, 1, 0, 0, 0, 0, 0, 5,  18, 0, 0, 0,                  // the system, S-1-5-18
    2, 0, 52, 0, 2, 0, 0, 0,                               // two entries, each of full control
    0, 0, 20, 0,  0xFF, 1, 0x1F, 0,  1, 1, 0, 0, 0, 0, 0, 5,  18, 0, 0, 0,
    0, 0, 24, 0,  0xFF, 1, 0x1F, 0,  1, 2, 0, 0, 0, 0, 0, 5,  32, 0, 0, 0,  0x20, 2, 0, 0};
// clang-format on
static_assert(sizeof kBuiltInDescriptor == 100);

// To the standard information or a name.
template <class Fields>
void ApplyCommonFields(const FileUpdate& update, Fields& fields) {
  // An unset field leaves the stored value alone, so one update can serve a flush, a change of
  // times or a change of attributes.
  if (update.creation_time) fields.times.creation = *update.creation_time;
  if (update.write_time) fields.times.modification = *update.write_time;
  if (update.write_time) fields.times.record_change = *update.write_time;
  if (update.access_time) fields.times.access = *update.access_time;
  // Bits outside the mask survive, and bits given outside it are dropped. With stored 0x821, mask
  // 0x3127 and attributes 0x02, the first line leaves 0x800 and the second gives 0x802.
  fields.attributes &= ~update.attribute_mask;
  fields.attributes |= update.attributes & update.attribute_mask;
}

void ApplyToName(const FileUpdate& update, FileName& fields) {
  ApplyCommonFields(update, fields);
  if (update.data_size) fields.data_size = *update.data_size;
  if (update.allocated_size) fields.allocated_size = *update.allocated_size;
  // The field holds either an extended attribute size or a reparse tag, so setting a tag
  // overwrites whichever was there.
  if (update.reparse_tag) fields.ea_size_or_reparse_tag = *update.reparse_tag;
}

}  // namespace

// A time whose milliseconds and nanoseconds are both zero counts as unknown and stays unset, so
// Update keeps the stored one. `moved` is not cleared here: the caller must start it at false.
FileUpdate UpdateOfTimes(const ::FileTimes& given, bool& moved) {
  const ::FileTimes times = given.WithBirthAsCreation();
  const auto ticks = [&moved](int64_t ms, uint32_t ns) -> std::optional<uint64_t> {
    if (ms == 0 && ns == 0) return std::nullopt;
    return TicksFrom(ms, ns, moved);
  };
  return {.creation_time = ticks(times.creation, times.creation_ns),
          .write_time = ticks(times.write, times.write_ns),
          .access_time = ticks(times.access, times.access_ns)};
}

uint32_t ToDosAttributes(uint32_t stored, bool is_directory) {
  return is_directory ? (stored & ~file_attribute::kHasNameIndex) | DosAttribute::kDirectory
                      : stored;
}

Attribute NTFSFileObject::InformationAttribute() const {
  return Attribute::Require(*record_, {AttributeType::kStandardInformation});
}

const AttributeEntry& NTFSFileObject::InformationEntry() const {
  const AttributeEntry* entry = record_->Find({AttributeType::kStandardInformation});
  RequireSound(entry != nullptr);
  return *entry;
}

StandardInformation NTFSFileObject::GetStandardInformation() const {
  return StandardInformationOf(InformationEntry());
}

StandardInformation NTFSFileObject::StandardInformationOf(const AttributeEntry& information) {
  return LoadRecord<StandardInformation>(information.value());
}

// The result runs parallel to `links`, with null for a skipped parent, because Update pairs the
// two by index. The root has a system number too but holds users' files, so it is opened like an
// ordinary folder.
std::vector<std::shared_ptr<NTFSDirectory>> NTFSFileObject::OpenParents(
    const std::vector<FileLink>& links) const {
  std::vector<std::shared_ptr<NTFSDirectory>> parents;
  for (const FileLink& link : links) {
    const uint32_t parent = link.fields.parent.record;
    const bool is_system = parent < kFirstUserRecord && parent != kRootRecord;
    parents.push_back(is_system ? nullptr : driver().GetDirectory(parent));
    // Asked before anything is written, so that an index that cannot take the update throws while
    // the record is still unchanged.
    if (parents.back()) parents.back()->names().PrepareUpdate({record_->GetFileReference(), link});
  }
  return parents;
}

// Both results are dropped: the calls are made for the errors they throw, and they are the same
// ones that Update makes before its first write.
void NTFSFileObject::PrepareUpdate() const {
  GetStandardInformation();
  OpenParents(FileNamesOf(*record_));
}

void NTFSFileObject::Update(const FileUpdate& update) const {
  StandardInformation information = GetStandardInformation();
  ApplyCommonFields(update, information);
  std::vector<FileLink> links = FileNamesOf(*record_);
  const std::vector<std::shared_ptr<NTFSDirectory>> parents = OpenParents(links);
  // Everything that can be loaded beforehand has been: the information, the names and their
  // parents. The information and the names then change together in one record change.
  record_->Change([&] {
    InformationAttribute().WriteExact(0, BytesOf(information));
    for (FileLink& link : links) {
      ApplyToName(update, link.fields);
      ReplaceFileName(*record_, link);
    }
  });
  // The loop above edited `links` in place, so the folders' entries receive the very fields that
  // the record now holds.
  for (size_t index = 0; index < links.size(); ++index) {
    if (parents[index]) parents[index]->names().Update({record_->GetFileReference(), links[index]});
  }
}

void NTFSFileObject::SetAttributes(uint32_t attributes) const {
  const uint64_t now = CurrentTicks();
  Update({.write_time = now,
          .access_time = now,
          .attributes = attributes,
          .attribute_mask = FileUpdate::kSettableAttributes});
}

uint32_t NTFSFileObject::GetSecurityId(const AttributeEntry& entry) const {
  ExtendedStandardInformation information{};
  size_t size = 0;
  if (entry.resident()) {
    const ConstByteSpan value =
        entry.value().first(std::min(entry.value().size(), sizeof information));
    std::copy(value.begin(), value.end(), WritableBytesOf(information).begin());
    size = value.size();
  } else {
    size = InformationAttribute().Read(0, WritableBytesOf(information));
  }
  // A value too short to reach the full extended structure has no id. Zero stands for that as
  // well, and sends SecurityOf on to the record's own descriptor.
  return size == sizeof information ? information.security_id.value() : 0;
}

Bytes NTFSFileObject::GetSecurity() const {
  Bytes descriptor;
  GetSecurity(descriptor);
  return descriptor;
}

void NTFSFileObject::GetSecurity(Bytes& descriptor) const {
  Bytes room;
  const ConstByteSpan found = SecurityOf(room);
  descriptor.assign(found.begin(), found.end());
}

ConstByteSpan NTFSFileObject::SecurityOf(Bytes& room) const {
  return SecurityOf(room, InformationEntry());
}

// An empty result means that the rights exist but could not be read; a file that has no descriptor
// gets the built-in one instead. Callers can thus tell lost rights from absent ones.
ConstByteSpan NTFSFileObject::SecurityOf(Bytes& room, const AttributeEntry& information) const {
  if (const uint32_t id = GetSecurityId(information)) {
    // Its own descriptor is lost with $Secure: none is given rather than another's. So where
    // $Secure lost only that descriptor, which the root names (see NTFSDriver::SurveySecurity): the
    // file keeps its bytes without its rights.
    if (driver().SecurityLost()) return {};
    try {
      return driver().security().DescriptorOf(id);
    } catch (const Common::Error& error) {
      // An id that the table does not hold counts as lost rights too. Other errors, which say
      // nothing about this descriptor, go on to the caller.
      if (!error.Is(FileError::kDamaged) && !error.Is(FileError::kRead) &&
          !error.Is(FileError::kNotFound)) {
        throw;
      }
      return {};
    }
  }
  try {
    const AttributeKey own_key{AttributeType::kSecurityDescriptor};
    // A resident descriptor is returned as a view into the record, without a copy. Only one stored
    // in clusters is read into `room`, which must then outlive the result.
    if (const AttributeEntry* own = record_->Find(own_key); own && own->resident()) {
      RequireSound(own->value().size() <= kLargestDescriptor);
      return own->value();
    }
    if (const auto own = Attribute::Find(*record_, own_key)) {
      room = own->ReadAll(kLargestDescriptor);
      return room;
    }
  } catch (const Common::Error& error) {
    // A descriptor of its own that cannot be read costs the file its rights alone, which the
    // listing names (see OwnSecurityLost); its bytes are kept.
    if (!error.Is(FileError::kDamaged) && !error.Is(FileError::kRead)) throw;
    return {};
  }
  return kBuiltInDescriptor;
}

// Follows the order of SecurityOf: a non-zero id settles the matter before the record's own
// attribute is looked at.
bool NTFSFileObject::OwnSecurityLost(BaseFileRecord& record) {
  const AttributeKey own_key{AttributeType::kSecurityDescriptor};
  try {
    // One that the volume's table of descriptors gives its rights holds none of its own.
    if (const AttributeEntry* information = record.Find({AttributeType::kStandardInformation});
        information && information->resident()) {
      ExtendedStandardInformation fields{};
      const ConstByteSpan value = information->value();
      if (value.size() >= sizeof fields) {
        std::copy_n(value.begin(), sizeof fields, WritableBytesOf(fields).begin());
        if (fields.security_id != 0) return false;
      }
    }
    if (const AttributeEntry* own = record.Find(own_key); own && own->resident()) {
      return own->value().size() > kLargestDescriptor;
    }
    // The bytes are thrown away; the read is made to see whether it fails.
    if (const auto own = Attribute::Find(record, own_key)) own->ReadAll(kLargestDescriptor);
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kDamaged) && !error.Is(FileError::kRead)) throw;
    return true;
  }
  return false;
}

void NTFSFileObject::SetSecurity(ConstByteSpan descriptor) const {
  RequireSound(descriptor.size() <= kLargestDescriptor);
  const AttributeKey own{AttributeType::kSecurityDescriptor};
  // The descriptor stays in the record before version 3, or where the file has its own and no id.
  // If it has both, the shared table is used, since SecurityOf would follow the id and never see a
  // new descriptor in the record.
  if (!driver().HasVersion3() || (record_->Find(own) && GetSecurityId(InformationEntry()) == 0)) {
    return record_->Change([&] { Attribute::FindOrCreate(*record_, own).Replace(descriptor); });
  }
  const NTFSDriver::ChangeScope scope(driver(), descriptor.size());
  ExtendedStandardInformation information{};
  InformationAttribute().Read(0, WritableBytesOf(information));
  // The table takes the descriptor first, as that yields the id; the record therefore never names
  // an id that has not been added.
  information.security_id = driver().security().AddDescriptor(descriptor);
  InformationAttribute().WriteExact(0, BytesOf(information));
}

void NTFSFileObject::SetReparsePoint(ConstByteSpan value) const {
  const uint32_t tag = LoadRecord<le32>(value);
  ExtendIndexes& indexes = driver().extend_indexes();
  // The index entry goes while the record still holds the old reparse point, and the new one is
  // added only after the value is replaced.
  indexes.RemoveReparsePoint(*record_);
  record_->Change(
      [&] { Attribute::FindOrCreate(*record_, {AttributeType::kReparsePoint}).Replace(value); });
  indexes.AddReparsePoint(tag, record_->GetFileReference());
  // No times are given, so they stay. The tag reaches the names as well, where a listing reads it
  // without opening the file.
  Update({.attributes = file_attribute::kReparsePoint,
          .attribute_mask = file_attribute::kReparsePoint,
          .reparse_tag = tag});
}

void NTFSFileObject::ReadAllAttributes() const {
  Bytes piece(kReadPiece);
  for (const AttributeKey& key : record_->Keys()) {
    // Only the unnamed stream is skipped; named data streams have other keys and are read.
    if (key == AttributeKey{AttributeType::kData}) continue;
    const Attribute attribute = Attribute::Require(*record_, key);
    // With full reads, an attribute of 250 KiB takes three steps, at 0, 100 and 200 KiB. An empty
    // one takes none.
    for (uint64_t offset = 0; offset < attribute.GetDataSize();) {
      offset += attribute.Read(offset, piece);
    }
  }
}

}  // namespace ntfs
