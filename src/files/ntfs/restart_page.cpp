/*
 * Checks, reads and edits one restart page of the journal in memory. CheckStart judges the first
 * sector while its protection is still on and gives the page's size; Parse then takes the whole
 * page, removes the protection and walks both client lists. ClearNtfsClient walks the used list
 * again and counts on that success, and Serialize protects a copy for writing. Offsets come from
 * the page's own fields, so a page must pass CheckStart before Parse.
 */
#include "files/ntfs/restart_page.h"

#include "files/ntfs/damage.h"
#include "files/ntfs_format/fixups.h"
#include "files/ntfs_format/records.h"
#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

// Ends a client list; as a list's first index it means that the list is empty.
constexpr uint16_t kNoClient = 0xFFFF;
constexpr uint32_t kLargestPage = kMiB;
// What lies below this can be trusted without the update sequence.
constexpr size_t kFirstSectorData = kFixupStride - sizeof(le16);

struct RestartPageHeader {
  static constexpr uint32_t kRestartMagic = 0x52545352;  // "RSTR"
  static constexpr uint32_t kCheckedMagic = 0x444B4843;  // "CHKD"
  static constexpr uint32_t kRecordsMagic = 0x44524352;  // "RCRD"

  MultiSectorHeader protection;
  le64 unused;
  le32 system_page_size;
  le32 log_page_size;
  le16 area_offset;
  le16 minor_version;
  le16 major_version;

  bool has_newer_layout() const { return major_version == 1 && minor_version != 0; }
};
static_assert(sizeof(RestartPageHeader) == 0x1E);

struct RestartArea {
  // A sequence number's bits are shared with an offset into the journal, in units of 8 bytes.
  static constexpr uint32_t kSequenceAndSizeBits = 67;

  le64 current_lsn;
  le16 client_count;
  le16 first_free_client;
  le16 first_used_client;
  le16 flags;
  le32 sequence_bits;
  le16 length;
  le16 clients_offset;  // In the older layout the clients follow at once.
  le64 file_size;
  le32 unused;
  le16 record_header_length;
  le16 page_data_offset;
};
static_assert(sizeof(RestartArea) == 0x28);

struct LogClient {
  le64 oldest_lsn;
  le64 restart_lsn;
  le16 previous;
  le16 next;
  le64 unused;
  le32 name_size;
  uint8_t name[128];
};
static_assert(sizeof(LogClient) == 160);

// Counted from the start of the restart area, not of the page. In the older layout this is 0x28,
// the size of the area itself.
size_t ClientsOffset(const RestartPageHeader& header, const RestartArea& area) {
  return header.has_newer_layout() ? area.clients_offset.value() : sizeof area;
}

bool IsPageSize(uint32_t size) { return size >= kFixupStride && std::has_single_bit(size); }

bool HeaderIsSound(const RestartPageHeader& header, uint64_t offset) {
  const uint32_t size = header.system_page_size;
  if (!IsPageSize(size) || !IsPageSize(header.log_page_size) || size > kLargestPage) return false;
  // The second copy lies one page behind the first, so only 0 and the page size can be right.
  if ((offset != 0 && offset != size) || header.major_version > 1) return false;
  // The area must begin behind the update sequence, and its fixed fields must end before the first
  // sector's protected tail, because CheckStart reads them with the protection still on.
  const size_t update_end =
      header.protection.update_offset + UpdateSequenceCount(size) * sizeof(le16);
  return header.area_offset % kEntryAlignment == 0 && header.area_offset >= update_end &&
         header.area_offset + sizeof(RestartArea) <= kFirstSectorData;
}

bool AreaIsSound(const RestartPageHeader& header, const RestartArea& area) {
  const size_t clients = ClientsOffset(header, area);
  // The count has 16 bits, so this product cannot overflow a size_t.
  const size_t clients_end = clients + area.client_count * sizeof(LogClient);
  // Only the start of the clients must lie in the first sector; the clients may run on through
  // later ones, up to the page's end.
  if (clients % kEntryAlignment != 0 || header.area_offset + clients > kFirstSectorData ||
      header.area_offset + clients_end > header.system_page_size) {
    return false;
  }
  // Only the heads can be judged here. The links between clients may lie in later sectors and are
  // left to WalkClients.
  for (const uint16_t first : {area.first_free_client, area.first_used_client}) {
    if (first != kNoClient && first >= area.client_count) return false;
  }
  // A journal of 4 MiB, 0x400000 bytes, has a bit width of 23, so its sequence_bits must be 67 -
  // 23 = 44. The width is at most 64, so the subtraction cannot wrap.
  const uint32_t size_bits = std::bit_width(area.file_size.value());
  if (area.sequence_bits != RestartArea::kSequenceAndSizeBits - size_bits) return false;
  if (!header.has_newer_layout()) return true;
  return RangeFits(header.area_offset, area.length, header.system_page_size) &&
         clients_end <= area.length && area.record_header_length % kEntryAlignment == 0 &&
         area.page_data_offset % kEntryAlignment == 0;
}

bool IsNtfsClient(const LogClient& client) {
  constexpr std::u16string_view kName = u"NTFS";
  // The size is in bytes: 8 for the four UTF-16 units.
  return client.name_size == kName.size() * sizeof(char16_t) &&
         ByteReader(client.name).ReadUtf16(kName.size()) == kName;
}

}  // namespace

RestartPage::Kind RestartPage::KindOf(ConstByteSpan start) {
  switch (LoadRecord<MultiSectorHeader>(start).magic) {
    case RestartPageHeader::kRestartMagic:
      return Kind::kRestart;
    case RestartPageHeader::kCheckedMagic:
      return Kind::kChecked;
    case RestartPageHeader::kRecordsMagic:
      return Kind::kRecords;
    default:
      return Kind::kOther;
  }
}

bool RestartPage::HasLaterFormat(ConstByteSpan start) {
  return LoadRecord<RestartPageHeader>(start).major_version > 1;
}

std::optional<uint32_t> RestartPage::CheckStart(ConstByteSpan start, uint64_t offset) {
  const auto header = LoadRecord<RestartPageHeader>(start);
  // The order matters: area_offset is used for loading only once the header has passed.
  if (!HeaderIsSound(header, offset) ||
      !AreaIsSound(header, LoadRecord<RestartArea>(start, header.area_offset))) {
    return std::nullopt;
  }
  return header.system_page_size;
}

std::optional<RestartPage> RestartPage::Parse(Bytes stored) {
  const bool whole = UnprotectSectors(stored, sizeof(RestartPageHeader));
  const size_t area_offset = LoadRecord<RestartPageHeader>(stored).area_offset;
  const auto area = LoadRecord<RestartArea>(stored, area_offset);
  RestartPage page(std::move(stored));
  // With no client in use there is nothing to clear, so the page is accepted even when its sectors
  // failed the check, and its free list is not walked.
  if (area.first_used_client == kNoClient) return page;
  // After a failed check the page is still usable if the whole area, clients included, ends within
  // the first sector's data.
  if (!whole && area_offset + area.length > kFirstSectorData) return std::nullopt;
  if (!page.WalkClients(area.first_free_client) || !page.WalkClients(area.first_used_client)) {
    return std::nullopt;
  }
  return page;
}

std::optional<std::vector<size_t>> RestartPage::WalkClients(uint16_t first) const {
  const auto header = LoadRecord<RestartPageHeader>(bytes_);
  const auto area = LoadRecord<RestartArea>(bytes_, header.area_offset);
  std::vector<size_t> offsets;
  for (uint16_t index = first; index != kNoClient;) {
    // A list cannot hold more clients than there are. If clients 0 and 1 name each other as next,
    // the third round finds two offsets collected and gives up instead of looping forever.
    if (index >= area.client_count || offsets.size() == area.client_count) return std::nullopt;
    const size_t offset =
        header.area_offset + ClientsOffset(header, area) + index * sizeof(LogClient);
    const auto client = LoadRecord<LogClient>(bytes_, offset);
    if (offsets.empty() && client.previous != kNoClient) return std::nullopt;
    offsets.push_back(offset);
    index = client.next;
  }
  return offsets;
}

// Needs a page from Parse, which has walked this list already; value() would throw on a broken
// one. An empty list gives false.
bool RestartPage::ClearNtfsClient() {
  auto& area = RecordAt<RestartArea>(bytes_, LoadRecord<RestartPageHeader>(bytes_).area_offset);
  const std::vector<size_t> offsets = WalkClients(area.first_used_client).value();
  bool changed = false;
  for (const size_t offset : offsets) {
    auto& client = RecordAt<LogClient>(bytes_, offset);
    // A client that is already clear does not count, so a second call reports no change.
    if (!IsNtfsClient(client) || (client.oldest_lsn == 0 && client.restart_lsn == 0)) continue;
    const uint64_t earlier = std::min<uint64_t>(client.oldest_lsn, client.restart_lsn);
    // With an oldest_lsn of 0x5000 and a restart_lsn of 0x5200, current_lsn becomes 0x5000. If
    // either is 0, the minimum is 0 and current_lsn stays as it was.
    if (earlier != 0) area.current_lsn = earlier;
    client.oldest_lsn = 0;
    client.restart_lsn = 0;
    changed = true;
  }
  return changed;
}

Bytes RestartPage::Serialize() const {
  // Only the copy is protected; bytes_ stays plain, so the page can still be read and changed
  // afterwards.
  Bytes stored = bytes_;
  RequireSound(ProtectSectors(stored));
  return stored;
}

}  // namespace ntfs
