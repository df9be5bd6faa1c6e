#include "app/disks/property_pages.h"

#include <algorithm>
#include <optional>

#include "app/disks/da_app.h"
#include "app/disks/da_value_texts.h"
#include "engine/core/da_api.h"
#include "engine/core/fs_vocabulary.h"
#include "framework/text/format_message.h"
#include "operations/model/object_texts.h"
#include "texts/disk_sheets.h"

namespace {

using DaProcessor::Disk;
using DaProcessor::DiskSpace;
using DaProcessor::Partition;
using resizer::FsType;

uint32_t Get(DaId id) { return da_api_get(id); }

UiString Decimal(uint64_t value) { return UiString::fromUtf8(std::to_string(value)); }

UiString SizeText(double bytes) { return UiString(DaProcessor::FormatSize(bytes)); }

// "4 Мб (8192 секторов)"
UiString SizeInSectors(uint64_t sectors, uint64_t sector_size) {
  return UiString(Processor::format_message(CatalogueText(texts::kSizeInSectors),
                                            SizeText(double(sectors) * double(sector_size)).view(),
                                            sectors));
}

UiString SizeWithCount(double bytes, uint64_t count) {
  return UiString(Processor::format_message(CatalogueText(texts::kSizeWithCount),
                                            SizeText(bytes).view(), count));
}

// The object's text of one kind; nothing when it gives none.
std::optional<UiString> TextOf(Processor::Interface& object, int kind) {
  const auto texts = Query<Processor::TextInterface>(&object);
  Processor::String text;
  if (!texts || !texts->GetText(kind, text, 0)) return std::nullopt;
  return UiString(text);
}

class Builder {
 public:
  explicit Builder(TextId labels) : labels_(labels) {}

  void Row(int field, const UiString& value) {
    content_.rows.push_back({daLabelField(labels_, field), value});
  }
  void RowIf(int field, const std::optional<UiString>& value) {
    if (value) Row(field, *value);
  }
  void Note(const UiString& text) { content_.notes.push_back(text); }
  CvDaPageContent Take() { return std::move(content_); }

 private:
  TextId labels_;
  CvDaPageContent content_;
};

bool OneOf(FsType type, std::initializer_list<FsType> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

UiString SectorText(uint64_t lba) {
  const std::optional<CvDaChs> chs = lbaToChs(lba);
  if (!chs) return Decimal(lba);
  return UiString(Processor::format_message(CatalogueText(texts::kSectorWithChs), lba,
                                            chs->cylinder, uint32_t{chs->head},
                                            uint32_t{chs->sector}));
}

CvDaPageContent Position(DiskSpace& region) {
  Builder page(texts::kPositionLabels);
  const uint64_t begin = region.GetBegin();
  const uint64_t length = region.GetSectorCount();
  page.Row(0, SectorText(begin));
  page.Row(1, SectorText(begin + std::max<uint64_t>(length, 1) - 1));
  page.Row(2, Decimal(length));
  return page.Take();
}

CvDaPageContent DiskSpecial(Disk& disk) {
  Builder page(texts::kDiskSpecialLabels);
  page.RowIf(0, TextOf(disk, DaProcessor::kColumnSystemName));
  page.RowIf(1, TextOf(disk, DaProcessor::kColumnModel));
  page.RowIf(2, TextOf(disk, DaProcessor::kColumnBus));
  const uint32_t type = Get(DaId::disk_iface_type);
  const uint32_t host = Get(DaId::disk_iface_host);
  const uint32_t bus = Get(DaId::disk_iface_bus);
  const uint32_t target = Get(DaId::disk_iface_target);
  if (type == 2 || type == 3) {
    page.Row(3, Decimal(host));
    page.Row(4, UiString(Processor::format_message(CatalogueText(texts::kIdeChannel), bus)));
    page.Row(5, UiString(Processor::format_message(CatalogueText(texts::kIdeDevice), target)));
  } else if (type != 0) {
    page.Row(6, Decimal(host));
    page.Row(7, Decimal(bus));
    page.Row(8, Decimal(target));
  }
  return page.Take();
}

CvDaPageContent DiskGeometry(Disk& disk) {
  Builder page(texts::kGeometryLabels);
  page.Row(0, Decimal(Get(DaId::max_sect)));
  page.Row(1, Decimal(uint64_t(Get(DaId::max_head)) + 1));
  page.Row(2, Decimal(uint64_t(Get(DaId::max_cyl)) + 1));
  page.Row(3, SizeText(double(disk.GetSectorCount()) * double(disk.GetSectorSize())));
  return page.Take();
}

// A missing or empty value, or one that is 0, reads "Нет".
UiString OrNone(const std::optional<UiString>& value) {
  if (!value || value->empty() || *value == UiString(u"0")) return UiString(texts::kNone);
  return *value;
}
UiString LetterOrNone(char letter) {
  if (letter == 0) return UiString(texts::kNone);
  const char16_t text[] = {char16_t(letter), u':', 0};
  return UiString(text);
}

CvDaPageContent Signature(Partition& partition) {
  Builder page(texts::kSignatureLabels);
  const bool device_names = Get(DaId::computer_value) == DaProcessor::kDeviceNamesKind;
  if (device_names) page.Row(5, OrNone(TextOf(partition, DaProcessor::kColumnLinuxName)));
  page.Row(0, OrNone(TextOf(partition, DaProcessor::kColumnPath)));
  page.Row(1, LetterOrNone(partition.GetLetter()));
  page.Row(2, LetterOrNone(partition.GetMethod2Letter()));
  page.Row(3, LetterOrNone(partition.GetMethod3Letter()));
  page.Row(4, OrNone(TextOf(partition, DaProcessor::kColumnFirmwareName)));
  if (!device_names) page.Row(5, OrNone(TextOf(partition, DaProcessor::kColumnLinuxName)));
  return page.Take();
}

UiString Calculating() {
  return UiString(Get(DaId::fs_error) == 0 ? texts::kCalculating : texts::kNotAvailable);
}

CvDaPageContent FileSystem(Partition& partition, uint32_t sector_size) {
  Builder page(texts::kFileSystemLabels);
  const bool known = partition.IsFreeKnown();
  if (known) {
    page.Row(0, TextOf(partition, DaProcessor::kColumnFileSystem).value_or(UiString()));
    page.Row(1, TextOf(partition, DaProcessor::kColumnLabel).value_or(UiString()));
    page.Row(2, volumeSerialText());
  }
  page.Row(3, SizeInSectors(Get(DaId::fs_size), sector_size));
  UiString useful;
  if (known) {
    useful = Get(DaId::check) == 0
                 ? Calculating()
                 : TextOf(partition, DaProcessor::kColumnBytesInFiles).value_or(UiString());
  }
  page.Row(4, useful);
  return page.Take();
}

CvDaPageContent Special(FsType type, uint32_t sector_size) {
  Builder page(texts::kSpecialLabels);
  const bool fat = OneOf(type, {FsType::kFat16, FsType::kFat32});
  if (OneOf(type, {FsType::kNtfs, FsType::kHpfs, FsType::kFat16, FsType::kFat32})) {
    page.Row(0, SizeInSectors(Get(DaId::boot), sector_size));
  }
  if (fat) {
    page.Row(1, SizeInSectors(Get(DaId::fat), sector_size));
    page.Row(2, Decimal(Get(DaId::fats)));
  }
  if (type == FsType::kFat16) {
    const uint64_t entries = Get(DaId::root_entries);
    const uint64_t bytes = (entries * 32 + sector_size - 1) / sector_size * sector_size;
    page.Row(3, SizeWithCount(double(bytes), entries));
  }
  if (fat) page.Row(4, Decimal(Get(DaId::root_used)));
  if (type == FsType::kNtfs) page.Row(5, SizeInSectors(Get(DaId::journal), sector_size));
  if (OneOf(type, {FsType::kReiser4, FsType::kReiser, FsType::kJfs, FsType::kExt3, FsType::kXfs})) {
    page.Row(6, SizeInSectors(Get(DaId::journal), sector_size));
  }
  if (OneOf(type, {FsType::kExt3, FsType::kExt2})) {
    const auto on_off = [](DaId option) {
      return UiString(
          Processor::format_message(CatalogueText(texts::kOnOff), Get(option) == 2 ? 1 : 0));
    };
    page.Row(7, on_off(DaId::opt_ext2_sparse_super));
    page.Row(8, on_off(DaId::opt_ext2_filetype));
    page.Row(9, on_off(DaId::opt_ext2_large_file));
  }
  return page.Take();
}

CvDaPageContent Blocks(FsType type, uint32_t sector_size) {
  Builder page(texts::kBlockLabels);
  const double unit = double(Get(DaId::block)) * sector_size;
  page.Row(0, SizeText(unit));
  const uint64_t blocks = Get(DaId::blocks);
  page.Row(1, SizeWithCount(double(blocks) * unit, blocks));
  if (da_fs_has_statistics(type)) {
    const uint64_t free = Get(DaId::blocks_free);
    page.Row(2, SizeWithCount(double(free) * unit, free));
  }
  if (const uint64_t bad = Get(DaId::blocks_bad))
    page.Row(3, SizeWithCount(double(bad) * unit, bad));
  return page.Take();
}

CvDaPageContent Records(FsType type) {
  Builder page(texts::kRecordLabels);
  const double record = Get(DaId::inode);
  page.Row(0, SizeText(record));
  const uint64_t records = Get(DaId::inodes);
  page.Row(1, SizeWithCount(double(records) * record, records));
  const uint64_t free = Get(DaId::inodes_free);
  page.Row(2, SizeWithCount(double(free) * record, free));
  if (OneOf(type, {FsType::kExt3, FsType::kExt2})) {
    const uint64_t bytes = Get(DaId::inode_bytes);
    page.Row(3, SizeWithCount(double(bytes), bytes));
  }
  return page.Take();
}

CvDaPageContent Statistics(FsType type) {
  Builder page(texts::kStatisticsLabels);
  if (Get(DaId::check) == 0) {
    page.Note(Calculating());
    return page.Take();
  }
  page.Row(0, Decimal(Get(DaId::files)));
  page.Row(1, Decimal(Get(DaId::dirs)));
  if (type >= FsType::kReiser4 && type <= FsType::kNtfs)
    page.Row(2, Decimal(Get(DaId::links_hard)));
  if (type >= FsType::kReiser4 && type <= FsType::kXfs) {
    page.Row(3, Decimal(Get(DaId::links_sym)));
    page.Row(4, Decimal(Get(DaId::devs_blk)));
    page.Row(5, Decimal(Get(DaId::devs_char)));
    page.Row(6, Decimal(Get(DaId::sockets)));
    page.Row(7, Decimal(Get(DaId::fifos)));
  }
  return page.Take();
}

// The tag of the file-system error that the errors page shows.
constexpr ErrorLocation kFsErrorLocation{0xDA45CC28CFFE5FE5};

CvDaPageContent Errors(Partition& partition, CvDaApp* app) {
  Builder page(texts::kStatisticsLabels);
  const uint32_t code = partition.GetFsError();
  if (code == 0) {
    page.Note(UiString(Get(DaId::check) == 0 ? texts::kCalculating : texts::kNoErrorsFound));
    return page.Take();
  }
  const std::u16string text = da_api_get(DaId::fs_error_text).Text();
  const ErrorRef error =
      make_error_wtext(ErrorOrigin(code, kFsErrorLocation), Processor::String(text));
  const UiString shown = app ? app->errorText(error) : UiString(text);
  page.Note(
      UiString(Processor::format_message(CatalogueText(texts::kFileSystemError), shown.view())));
  return page.Take();
}

CvDaPageContent StructureErrors() {
  Builder page(texts::kStructureErrors);
  const uint32_t errors = Get(DaId::struct_errs);
  // The order in which the lines are read: overlap, signature, reads, writes.
  constexpr struct {
    uint32_t bit;
    int field;
  } kLines[] = {{0x1, 0}, {0x4, 1}, {0x2, 2}, {0x8, 3}};
  for (const auto& line : kLines) {
    if (errors & line.bit) page.Note(daLabelField(texts::kStructureErrors, line.field));
  }
  return page.Take();
}

}  // namespace

UiString daLabelField(TextId labels, int index) { return UiString(labels).section(index, u'\t'); }

CvDaPageContent daDiskPageContent(Disk& disk, int32_t page) {
  switch (page) {
    case DISK_PAGE_SPECIAL:
      return DiskSpecial(disk);
    case DISK_PAGE_GEOMETRY:
      return DiskGeometry(disk);
    default:
      return {};
  }
}

CvDaPageContent daPartitionPageContent(DiskSpace& region, int32_t page, CvDaApp* app) {
  if (page == PARTITION_PAGE_POSITION) return Position(region);
  const auto partition = Query<Partition>(&region);
  if (!partition) return {};
  const FsType type = partition->GetFileSystem();
  const uint32_t sector_size = std::max(region.GetSectorSize(), 1u);
  switch (page) {
    case PARTITION_PAGE_SIGNATURE:
      return Signature(*partition);
    case PARTITION_PAGE_FILE_SYSTEM:
      return FileSystem(*partition, sector_size);
    case PARTITION_PAGE_SPECIAL:
      return Special(type, sector_size);
    case PARTITION_PAGE_CLUSTERS:
    case PARTITION_PAGE_BLOCKS:
      return Blocks(type, sector_size);
    case PARTITION_PAGE_FILE_RECORDS:
    case PARTITION_PAGE_INODES:
      return Records(type);
    case PARTITION_PAGE_STATISTICS:
      return Statistics(type);
    case PARTITION_PAGE_ERRORS:
      return Errors(*partition, app);
    case PARTITION_PAGE_STRUCTURE_ERRORS:
      return StructureErrors();
    default:
      return {};
  }
}
