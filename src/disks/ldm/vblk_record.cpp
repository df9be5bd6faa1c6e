/*
 * Converts a database record between its packed bytes in Raw and the typed fields of LdmRecord,
 * and links records into parent and child lists. One field walk, WalkFields, serves three streams
 * with the same methods: Reader fills the fields from Raw, Counter measures them, and Writer
 * stores them. Unpack reads the head of the record and then runs the walk. Pack first has
 * GetPackedBlockCount raise the flags and version that the field values call for and measure the
 * result, then sizes Raw and writes it. The flags must be settled before a walk, because they and
 * the version decide which fields it visits.
 */
#include "disks/ldm/vblk_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disks/ldm/ldm_trace.h"
#include "disks/model/model_object.h"

namespace Fdisk::Ldm {
namespace {

// Offsets from the start of Raw, in the first block only. The record's own head lies here, ahead
// of the data, so the data of the first block starts at kDataStart, while that of each later block
// starts right after kBlockHeader.
constexpr uint32_t kHeadStatus = 0x10;
constexpr uint32_t kHeadFlags = 0x12;
constexpr uint32_t kHeadTypeVersion = 0x13;
constexpr uint32_t kHeadDataLength = 0x14;
constexpr uint32_t kDataStart = 0x18;
constexpr uint32_t kBlockHeader = sizeof(VblkHeader);

// One position in the data stream, which skips the header of every block after the first.
class Position {
 public:
  uint32_t value = kDataStart;
  // Stepping over the end of a block gives a remainder of 0, which is moved up to kBlockHeader.
  // From kVblkSize - 1 the next position is thus kVblkSize + kBlockHeader. A field may therefore
  // be split across two blocks without its reader or writer noticing.
  void Advance() {
    ++value;
    if (value % kVblkSize < kBlockHeader) value = value - value % kVblkSize + kBlockHeader;
  }
};

// Gives the shortest length that holds the value: 0 takes no bytes, 0xFF takes one and 0x1234
// takes two. Counter and Writer both rely on it, so that the measured size matches what is
// written.
uint32_t BytesOfNumber(uint64_t value) {
  uint32_t n = 0;
  while (value != 0) {
    ++n;
    value >>= 8;
  }
  return n;
}

// An identifier of all zero bytes counts as absent when RaiseConditions decides whether to store
// it.
bool AnyByte(const Guid16& bytes) {
  return std::ranges::any_of(bytes, [](uint8_t b) { return b != 0; });
}

// The stream that fills fields from raw bytes. It keeps only a view, so the bytes must outlive it.
// Callers check overrun after a run of fields rather than after each one.
class Reader {
 public:
  explicit Reader(ConstByteSpan raw) : raw_(raw) {}
  bool overrun = false;

  uint8_t Byte() {
    // Past the end the position stays put, so each later read fails too and overrun is never
    // cleared. The zeros returned then are mere filler, and the fields read from there on mean
    // nothing.
    if (position_.value >= raw_.size()) {
      overrun = true;
      return 0;
    }
    const uint8_t b = raw_[position_.value];
    position_.Advance();
    return b;
  }
  // Reads big-endian: the bytes 00 00 01 02 give 0x102. The width is that of the stored form and
  // need not be the size of T; the cast drops whatever T cannot hold.
  template <typename T>
  void Fixed(T& field, uint32_t width) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < width; ++i) value = value << 8 | Byte();
    field = static_cast<T>(value);
  }
  // A length byte comes first, then that many bytes, highest first: 02 12 34 gives 0x1234, and a
  // lone 00 gives 0. Since the length comes from the data, the loop also ends on overrun. With a
  // length above eight, the last eight bytes are what remains.
  template <typename T>
  void Number(T& field) {
    const uint32_t n = Byte();
    uint64_t value = 0;
    for (uint32_t i = 0; i < n && !overrun; ++i) value = value << 8 | Byte();
    field = static_cast<T>(value);
  }
  template <size_t N>
  void String(TextField<N>& field) {
    const uint32_t length = Byte();
    field.bytes = {};
    for (uint32_t i = 0; i < length && !overrun; ++i) {
      const char c = static_cast<char>(Byte());
      // Characters that do not fit are still consumed, or the next field would be read from the
      // middle of this text. The last byte of the field stays zero as the terminator.
      if (i < N - 1) field.bytes[i] = c;
    }
  }
  template <size_t N>
  void Raw(std::array<uint8_t, N>& field) {
    for (auto& b : field) b = Byte();
  }
  // The stored state is 14 characters with no length byte. The fifteenth is kept at zero in
  // memory, so that the text is terminated even when all 14 are used.
  void State(std::array<char, 15>& field) {
    field = {};
    for (size_t i = 0; i < 14; ++i) field[i] = static_cast<char>(Byte());
  }
  uint32_t position() const { return position_.value; }

 private:
  ConstByteSpan raw_;
  Position position_;
};

// A stream that stores nothing and only moves a position. Each of its methods must advance just as
// far as its namesake in Writer, because Pack sizes Raw from this result before it writes.
class Counter {
 public:
  void Skip(uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i) position_.Advance();
  }
  template <typename T>
  void Fixed(T&, uint32_t width) {
    Skip(width);
  }
  template <typename T>
  void Number(T& field) {
    // One byte for the length and then the value's own bytes, so the size of a record can change
    // with its numbers: going from 0xFF to 0x100 adds a byte.
    Skip(1 + BytesOfNumber(field));
  }
  template <size_t N>
  void String(TextField<N>& field) {
    Skip(1 + static_cast<uint32_t>(field.view().size() % 256));
  }
  template <size_t N>
  void Raw(std::array<uint8_t, N>&) {
    Skip(N);
  }
  void State(std::array<char, 15>&) { Skip(14); }
  uint32_t position() const { return position_.value; }

 private:
  Position position_;
};

// The stream that stores fields, in the formats that Reader takes. It writes through a view of a
// buffer whose size is already final, and resizing that buffer would leave the view dangling.
class Writer {
 public:
  explicit Writer(ByteSpan raw) : raw_(raw) {}
  void Byte(uint8_t b) {
    // A byte beyond the buffer is dropped, but the position still moves on, so position() tells
    // where the data would have ended.
    if (position_.value < raw_.size()) raw_[position_.value] = b;
    position_.Advance();
  }
  template <typename T>
  void Fixed(T& field, uint32_t width) {
    const uint64_t value = field;
    // The test lowers i before the body uses it, so a width of 4 shifts by 24, 16, 8 and 0 bits,
    // which puts the highest byte first.
    for (uint32_t i = width; i-- > 0;) Byte(static_cast<uint8_t>(value >> (8 * i)));
  }
  template <typename T>
  void Number(T& field) {
    const uint64_t value = field;
    const uint32_t n = BytesOfNumber(value);
    Byte(static_cast<uint8_t>(n));
    for (uint32_t i = n; i-- > 0;) Byte(static_cast<uint8_t>(value >> (8 * i)));
  }
  template <size_t N>
  void String(TextField<N>& field) {
    const std::string_view text = field.view();
    Byte(static_cast<uint8_t>(text.size() % 256));
    for (char c : text) Byte(static_cast<uint8_t>(c));
  }
  template <size_t N>
  void Raw(std::array<uint8_t, N>& field) {
    for (uint8_t b : field) Byte(b);
  }
  void State(std::array<char, 15>& field) {
    for (size_t i = 0; i < 14; ++i) Byte(static_cast<uint8_t>(field[i]));
  }
  uint32_t position() const { return position_.value; }

 private:
  ByteSpan raw_;
  Position position_;
};

// Only these versions have a layout in WalkFields. A newly accepted version needs its fields added
// there too, since the walk does not reject an unknown one.
bool VersionRead(RecordType type, uint8_t version) {
  switch (type) {
    case RecordType::kVolume:
      return version >= 3 && version <= 5;
    case RecordType::kPlex:
    case RecordType::kSubdisk:
      return version == 3;
    case RecordType::kDisk:
    case RecordType::kDg:
      return version == 3 || version == 4;
    default:
      return false;
  }
}

}  // namespace

LdmRecord::LdmRecord() : ObjectId(NewId()) {}

LdmRecord::LdmRecord(Bytes raw) : ObjectId(NewId()), Raw(std::move(raw)) {}

// The copy keeps the identity of its source, where the constructors above draw a new one. The
// parent, child and sibling pointers and ChildCount are not taken over, as they belong to the
// group that holds the source; a copied set of records has to be linked again. A new member must
// be added to this list by hand.
LdmRecord::LdmRecord(const LdmRecord& other)
    : RID(other.RID),
      Name(other.Name),
      Type(other.Type),
      HeaderType(other.HeaderType),
      RecordVersion(other.RecordVersion),
      RecordFlags(other.RecordFlags),
      HeaderRID(other.HeaderRID),
      HeaderName(other.HeaderName),
      Volume(other.Volume),
      Plex(other.Plex),
      Subdisk(other.Subdisk),
      Disk(other.Disk),
      Dg(other.Dg),
      ObjectId(other.ObjectId),
      Raw(other.Raw),
      DataLength(other.DataLength),
      ImportState(other.ImportState) {}

// The order of the calls is the stored format, so moving a line changes the layout for reading and
// writing alike. The fields are passed by reference because Reader assigns them. An optional field
// whose flag is clear takes no bytes at all, and on reading its member keeps the value it had. The
// record's RID and name come before these fields and must already have passed through the stream.
template <typename Stream>
void LdmRecord::WalkFields(Stream& s) {
  const uint32_t f = RecordFlags;
  switch (Type) {
    case RecordType::kVolume: {
      auto& v = Volume;
      s.String(v.VolType);
      s.String(v.Comment);
      s.State(v.VolState);
      s.Fixed(v.VolTypeCode, 1);
      s.Number(v.VolNum);
      s.Fixed(v.VolFlags, 4);
      s.Number(v.NumChild);
      s.Fixed(v.LogComId, 8);
      s.Fixed(v.Id, 8);
      s.Number(v.VolSize);
      s.Number(v.DrlSize);
      // Version 5 holds both the partition type and the GUID, version 4 only the first, and
      // version 3 neither.
      if (RecordVersion >= 4) s.Fixed(v.PartType, 4);
      if (RecordVersion == 5) s.Raw(v.GUID);
      if (f & VolumeFlag::kPrefer) s.Number(v.Prefer);
      if (f & VolumeFlag::kLogRid) s.Number(v.LogRid);
      if (f & VolumeFlag::kSubVolSiz) s.Number(v.SubVolSiz);
      if (f & VolumeFlag::kCheckpnt) s.Number(v.Checkpnt);
      if (f & VolumeFlag::kRecverSeq) s.Fixed(v.RecverSeq, 4);
      if (f & VolumeFlag::kMountName) s.String(v.NtMntName);
      if (f & VolumeFlag::kAltGuid) s.Raw(v.AltGUID);
      break;
    }
    case RecordType::kPlex: {
      auto& p = Plex;
      s.String(p.PlxState);
      s.Fixed(p.Layout, 1);
      s.Fixed(p.PlxFlags, 4);
      s.Number(p.NumChild);
      s.Fixed(p.LogComId, 8);
      s.Fixed(p.AuxValue, 8);
      s.Number(p.Parent);
      s.Number(p.LogPart);
      // One flag covers both numbers, so they are stored together even if one of them is zero.
      // RaiseConditions sets it when either is in use.
      if (f & PlexFlag::kStripe) {
        s.Number(p.StripeSiz);
        s.Number(p.NumCol);
      }
      if (f & PlexFlag::kExtraId) s.Number(p.PlexExtraId);
      if (f & PlexFlag::kGuid) s.Raw(p.PlexGUID);
      if (f & PlexFlag::kDcoPlex) s.Number(p.DcoPlex);
      break;
    }
    case RecordType::kSubdisk: {
      auto& d = Subdisk;
      s.Fixed(d.SdFlags, 4);
      s.Fixed(d.LogComId, 8);
      s.Fixed(d.Start, 8);
      s.Fixed(d.VolOff, 8);
      s.Number(d.Size);
      s.Number(d.PlexRID);
      s.Number(d.DiskRID);
      if (f & SubdiskFlag::kPlexIdx) s.Number(d.PlexIdx);
      if (f & SubdiskFlag::kDeatach) s.Fixed(d.Deatach, 8);
      if (f & SubdiskFlag::kDetach) s.Fixed(d.Detach, 8);
      if (f & SubdiskFlag::kMinor) s.Number(d.Minor);
      if (f & SubdiskFlag::kHidSec) s.Number(d.HidSec);
      if (f & SubdiskFlag::kOrig) {
        s.Number(d.OrigRid);
        s.Fixed(d.OrigPar, 8);
      }
      break;
    }
    case RecordType::kDisk: {
      auto& d = Disk;
      // Version 3 stores the identifier as text and version 4 as two binary values. For version 4,
      // a change made only to DiskGUID does not reach the packed bytes; BinGUID has to change.
      if (RecordVersion == 3) {
        s.String(d.DiskGUID);
      } else {
        s.Raw(d.BinGUID);
        s.Raw(d.BinGUID2);
      }
      s.String(d.AltName);
      s.Fixed(d.DiskFlags, 4);
      s.Fixed(d.LogId, 8);
      break;
    }
    case RecordType::kDg: {
      auto& g = Dg;
      if (RecordVersion == 3) {
        s.String(g.DgGUID);
      } else {
        s.Raw(g.BinGUID);
        s.Raw(g.BinGUID2);
      }
      s.Fixed(g.DgFlags, 4);
      s.Fixed(g.LogId, 8);
      if (f & DgFlag::kNcopy) {
        s.Number(g.Ncopy1);
        s.Number(g.Ncopy2);
      }
      // Both ways a fixed four bytes, so that a record read and written back stays the same.
      if (f & DgFlag::kDgVer) s.Fixed(g.DgVer, 4);
      if (f & DgFlag::kDgBaseMn) s.Fixed(g.DgBaseMn, 4);
      break;
    }
    default:
      break;
  }
}

// Fills the record from Raw. On a result other than kRead, whatever was read up to that point
// stays in the fields, so the result has to be checked before they are used.
UnpackResult LdmRecord::Unpack() {
  LdmTrace("  Unpack Record");
  // The head is indexed directly below, without the bounds check that Reader makes, so it must be
  // present in full.
  if (Raw.size() < kDataStart) return UnpackResult::kOverrun;
  // One byte holds both values: 0x34 means version 3 of type 4.
  HeaderType = Raw[kHeadTypeVersion] & 0x0F;
  RecordVersion = Raw[kHeadTypeVersion] >> 4;
  Type = static_cast<RecordType>(HeaderType);
  LdmTrace("  Record type = %d", HeaderType);
  // Kept as the record states it. The reads below are bounded by the size of Raw and not by this
  // length.
  DataLength = static_cast<uint32_t>(Raw[kHeadDataLength]) << 24 |
               static_cast<uint32_t>(Raw[kHeadDataLength + 1]) << 16 |
               static_cast<uint32_t>(Raw[kHeadDataLength + 2]) << 8 | Raw[kHeadDataLength + 3];
  RecordFlags = Raw[kHeadFlags];
  // RID and name are read before the type is judged, so a record of an unsupported kind can still
  // be identified. Running out of bytes here takes precedence over kUnsupported.
  Reader reader(Raw);
  reader.Number(HeaderRID);
  RID = HeaderRID;
  reader.String(HeaderName);
  Name = HeaderName;
  if (reader.overrun) return UnpackResult::kOverrun;
  static constexpr const char* kKindTraces[] = {"  Unpack Volume", "  Unpack Plex",
                                                "  Unpack Subdisk", "  Unpack Disk", "  Unpack Dg"};
  // This must precede the trace, which uses HeaderType - 1 as an index into five entries.
  if (HeaderType < 1 || HeaderType > 5) return UnpackResult::kUnsupported;
  LdmTrace("%s", kKindTraces[HeaderType - 1]);
  if (!VersionRead(Type, RecordVersion)) return UnpackResult::kUnsupported;
  WalkFields(reader);
  if (reader.overrun) return UnpackResult::kOverrun;
  if (Type == RecordType::kSubdisk) {
    const auto& d = Subdisk;
    LdmTrace("    Unpack: sd flags       = %x", d.SdFlags);
    LdmTrace("    Unpack: log commit id  = %x", static_cast<uint32_t>(d.LogComId));
    LdmTrace("    Unpack: subdisk start  = %x", static_cast<uint32_t>(d.Start));
    LdmTrace("    Unpack: volume offset  = %x", static_cast<uint32_t>(d.VolOff));
    LdmTrace("    Unpack: size           = %x", static_cast<uint32_t>(d.Size));
    LdmTrace("    Unpack: parent RID     = %x", static_cast<uint32_t>(d.PlexRID));
    LdmTrace("    Unpack: disk   RID     = %x", static_cast<uint32_t>(d.DiskRID));
    if (RecordFlags & SubdiskFlag::kPlexIdx) {
      LdmTrace("    Unpack:   plex index    = %x", d.PlexIdx);
    } else {
      LdmTrace("    NoUnpack: plex index    = %x", d.PlexIdx);
    }
  }
  // Gives a version 4 record the same text identifier that version 3 stores, so that code can read
  // the text field in either case. It is formed from BinGUID alone.
  if ((Type == RecordType::kDisk || Type == RecordType::kDg) && RecordVersion == 4) {
    LdmTrace("Version 4 structure unpack");
    if (Type == RecordType::kDisk) {
      Disk.DiskGUID.assign(FormatGuid(Disk.BinGUID));
    } else {
      Dg.DgGUID.assign(FormatGuid(Dg.BinGUID));
    }
  }
  return UnpackResult::kRead;
}

// Sets the flag of each optional field that holds a value, since WalkFields would otherwise leave
// that field out. Flags are only ever added: a field that was stored as zero stays in the record,
// and clearing a value does not remove its field.
void LdmRecord::RaiseConditions() {
  uint32_t& f = RecordFlags;
  switch (Type) {
    case RecordType::kVolume: {
      const auto& v = Volume;
      // The version rises only as far as the values need. A version 3 volume with a partition type
      // becomes 4, and one with a GUID becomes 5, whether or not it has a partition type; a higher
      // version is never lowered.
      if (v.PartType != 0 && RecordVersion < 4) RecordVersion = 4;
      if (AnyByte(v.GUID) && RecordVersion < 5) RecordVersion = 5;
      if (v.Prefer) f |= VolumeFlag::kPrefer;
      if (v.LogRid) f |= VolumeFlag::kLogRid;
      if (v.SubVolSiz) f |= VolumeFlag::kSubVolSiz;
      if (v.Checkpnt) f |= VolumeFlag::kCheckpnt;
      if (v.RecverSeq) f |= VolumeFlag::kRecverSeq;
      if (!v.NtMntName.view().empty()) f |= VolumeFlag::kMountName;
      if (AnyByte(v.AltGUID)) f |= VolumeFlag::kAltGuid;
      break;
    }
    case RecordType::kPlex: {
      const auto& p = Plex;
      if (p.StripeSiz || p.NumCol) f |= PlexFlag::kStripe;
      if (p.PlexExtraId) f |= PlexFlag::kExtraId;
      if (AnyByte(p.PlexGUID)) f |= PlexFlag::kGuid;
      if (p.DcoPlex) f |= PlexFlag::kDcoPlex;
      break;
    }
    case RecordType::kSubdisk: {
      const auto& d = Subdisk;
      if (d.PlexIdx) f |= SubdiskFlag::kPlexIdx;
      if (d.Deatach) f |= SubdiskFlag::kDeatach;
      if (d.Detach) f |= SubdiskFlag::kDetach;
      if (d.Minor) f |= SubdiskFlag::kMinor;
      if (d.HidSec) f |= SubdiskFlag::kHidSec;
      // The two values share a flag, so either one brings in both.
      if (d.OrigRid || d.OrigPar) f |= SubdiskFlag::kOrig;
      break;
    }
    case RecordType::kDg: {
      const auto& g = Dg;
      if (g.Ncopy1 || g.Ncopy2) f |= DgFlag::kNcopy;
      if (g.DgVer) f |= DgFlag::kDgVer;
      if (g.DgBaseMn) f |= DgFlag::kDgBaseMn;
      break;
    }
    default:
      break;
  }
}

// Not a mere query: it may raise RecordFlags and RecordVersion, which has to happen before the
// count because both add fields. The walk starts with HeaderRID and HeaderName, as in Pack, so
// that the two end at the same position.
uint32_t LdmRecord::GetPackedBlockCount() {
  RaiseConditions();
  Counter counter;
  counter.Number(HeaderRID);
  counter.String(HeaderName);
  WalkFields(counter);
  return (counter.position() - 1) / kVblkSize + 1;
}

// Rebuilds Raw from the fields. What goes into the bytes is HeaderRID, HeaderName and HeaderType,
// so a change to RID, Name or Type alone is not stored under those heads. Type still picks the
// fields to write and must agree with HeaderType.
void LdmRecord::Pack() {
  const uint32_t blocks = GetPackedBlockCount();
  // Comes before the Writer is made, as that keeps a view of Raw. The zero fill matters too:
  // Writer skips the block headers, which stay zero here, and the unused tail of the last block is
  // left clean of old data.
  Raw.assign(size_t{blocks} * kVblkSize, 0);
  Writer writer(Raw);
  writer.Number(HeaderRID);
  writer.String(HeaderName);
  if ((Type == RecordType::kDisk || Type == RecordType::kDg) && RecordVersion == 4) {
    LdmTrace("Version 4 structure pack");
  }
  WalkFields(writer);
  const uint32_t end = writer.position();
  // Counts data bytes only, without the first block's head or the headers of later blocks. An end
  // at 0x58 in the first block gives 0x58 - 0x18 = 0x40; an end in the second block has one
  // kBlockHeader taken off as well.
  const uint32_t length = end - kBlockHeader * (end / kVblkSize) - kDataStart;
  Raw[kHeadStatus] = 0;
  Raw[kHeadStatus + 1] = 0;
  // The head has a single byte for the flags, so only the low eight bits are stored.
  Raw[kHeadFlags] = static_cast<uint8_t>(RecordFlags);
  Raw[kHeadTypeVersion] = static_cast<uint8_t>(RecordVersion << 4 | (HeaderType & 0x0F));
  for (int i = 0; i < 4; ++i)
    Raw[kHeadDataLength + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  DataLength = length;
}

// Takes the number from the name, not from a stored field: "Volume1-02" gives 2, as digits before
// the first dash do not count. Characters other than digits are passed over. A record that is not
// a plex, or a name without a dash, gives 0.
uint32_t LdmRecord::GetPlexNumber() const {
  if (Type != RecordType::kPlex) return 0;
  const std::string_view name = HeaderName.view();
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos) return 0;
  uint32_t number = 0;
  for (char c : name.substr(dash + 1)) {
    if (c >= '0' && c <= '9') number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  return number;
}

void LdmRecord::SetDriveHint(const std::string* text) {
  if (text == nullptr) {
    // A single space rather than an empty text: RaiseConditions sees a name that is not empty and
    // sets kMountName, so the field is stored.
    Volume.NtMntName.assign(" ");
  } else {
    Volume.NtMntName.assign(*text);
  }
}

// Puts the child at the front, so adding A, B and C gives the order C, B, A. The child's NextChild
// is overwritten, so it must not be in another such list at the time. The stored NumChild is left
// alone until RecountChildren runs.
void LdmRecord::AddChild(LdmRecord& child) {
  child.ParentRecord = this;
  child.NextChild = FirstChild;
  FirstChild = &child;
  ++ChildCount;
}

// A subdisk belongs to its plex and to its disk at once, which is why this list runs through
// NextOnDisk and leaves NextChild and ParentRecord untouched. A disk's FirstChild must therefore
// be followed by NextOnDisk.
void LdmRecord::AddSubdiskToDisk(LdmRecord& subdisk) {
  subdisk.ParentDiskRecord = this;
  subdisk.NextOnDisk = FirstChild;
  FirstChild = &subdisk;
  ++ChildCount;
}

// Counts by walking the list and copies the result into the field that Pack stores, so it has to
// run after links change and before packing. Volumes and plexes have such a field; for the other
// types only ChildCount is set.
void LdmRecord::RecountChildren() {
  uint32_t count = 0;
  for (LdmRecord* child = FirstChild; child != nullptr;
       child = Type == RecordType::kDisk ? child->NextOnDisk : child->NextChild) {
    ++count;
  }
  ChildCount = count;
  if (Type == RecordType::kVolume) Volume.NumChild = count;
  if (Type == RecordType::kPlex) Plex.NumChild = count;
}

// Resets this record's own pointers only. Others that point to it still do, so the records of a
// group should all be cleared before they are linked again. The stored NumChild keeps its value.
void LdmRecord::ClearLinks() {
  ParentRecord = nullptr;
  ParentDiskRecord = nullptr;
  FirstChild = nullptr;
  NextChild = nullptr;
  NextOnDisk = nullptr;
  ChildCount = 0;
}

namespace {

// The traces print with %x, which takes an unsigned int, so a 64-bit value is cut to its low half:
// 0x100000005 shows as 5.
unsigned Low32(uint64_t value) { return static_cast<unsigned>(value); }

}  // namespace

// Traces the fields by Type, whether or not their optional flags are set. Texts are copied into a
// std::string first, because %s needs a terminator and a string_view does not promise one.
void DumpRecord(const LdmRecord& record) {
  const std::string name(record.Name.view());
  const unsigned rid = Low32(record.RID);
  switch (record.Type) {
    case RecordType::kVolume: {
      const auto& v = record.Volume;
      // The search for the terminator is bounded by the array, so a state that fills it entirely
      // is still read within its limits.
      const std::string state(v.VolState.data(), strnlen(v.VolState.data(), v.VolState.size()));
      LdmTrace("  Volume   = '%s'", name.c_str());
      LdmTrace("    RID      = %x", rid);
      LdmTrace("    VolType  = '%s'", std::string(v.VolType.view()).c_str());
      LdmTrace("    Comment  = '%s'", std::string(v.Comment.view()).c_str());
      LdmTrace("    VolState = '%s'", state.c_str());
      LdmTrace("    VolType  = %x", unsigned{v.VolTypeCode});
      LdmTrace("    VolNum   = %x", v.VolNum);
      LdmTrace("    VolFlags = %x", v.VolFlags);
      LdmTrace("    NumChild = %x", v.NumChild);
      LdmTrace("    LogComId = %x", Low32(v.LogComId));
      LdmTrace("    Id       = %x", Low32(v.Id));
      LdmTrace("    VolSize  = %x", Low32(v.VolSize));
      LdmTrace("    DrlSize  = %x", Low32(v.DrlSize));
      LdmTrace("    PartType = %x", v.PartType);
      LdmTrace("    GUID     = ");
      LdmTrace("    Prefer   = %x", Low32(v.Prefer));
      LdmTrace("    LogRid   = %x", Low32(v.LogRid));
      LdmTrace("    SubVolSiz= %x", Low32(v.SubVolSiz));
      LdmTrace("    Checkpnt = %x", Low32(v.Checkpnt));
      LdmTrace("    RecverSeq= %x", v.RecverSeq);
      LdmTrace("    NtMntName= '%s'", std::string(v.NtMntName.view()).c_str());
      break;
    }
    case RecordType::kPlex: {
      const auto& p = record.Plex;
      LdmTrace("  Plex     = '%s'", name.c_str());
      LdmTrace("    RID      = %x", rid);
      LdmTrace("    PlxState = '%s'", std::string(p.PlxState.view()).c_str());
      LdmTrace("    Layout   = %x", unsigned{p.Layout});
      LdmTrace("    PlxFlags = %x", p.PlxFlags);
      LdmTrace("    NumChild = %x", p.NumChild);
      LdmTrace("    LogComId = %x", Low32(p.LogComId));
      LdmTrace("    Unknown  = %x", Low32(p.AuxValue));
      LdmTrace("    Parent   = %x", Low32(p.Parent));
      LdmTrace("    LogPart  = %x", Low32(p.LogPart));
      LdmTrace("    StripeSiz= %x", Low32(p.StripeSiz));
      LdmTrace("    NumCol   = %x", p.NumCol);
      LdmTrace("    BriskId   = %x", Low32(p.PlexExtraId));
      LdmTrace("    DcoPlex  = %x", Low32(p.DcoPlex));
      break;
    }
    case RecordType::kSubdisk: {
      const auto& d = record.Subdisk;
      LdmTrace("  Sdisk   = '%s'", name.c_str());
      LdmTrace("    RID     = %x", rid);
      LdmTrace("    Flags   = %x", d.SdFlags);
      LdmTrace("    LogComId= %x", Low32(d.LogComId));
      LdmTrace("    Start   = %x", Low32(d.Start));
      LdmTrace("    Size    = %x", Low32(d.Size));
      LdmTrace("    VolOff  = %x", Low32(d.VolOff));
      LdmTrace("    PlexRID = %x", Low32(d.PlexRID));
      LdmTrace("    DiskRID = %x", Low32(d.DiskRID));
      LdmTrace("    PlexIdx = %x", d.PlexIdx);
      LdmTrace("    Deatach = %x", Low32(d.Deatach));
      LdmTrace("    Detach  = %x", Low32(d.Detach));
      LdmTrace("    Minor   = %x", d.Minor);
      LdmTrace("    HidSec  = %x", Low32(d.HidSec));
      LdmTrace("    OrigRid = %x", Low32(d.OrigRid));
      LdmTrace("    OrigPar = %x", Low32(d.OrigPar));
      break;
    }
    case RecordType::kDisk: {
      const auto& k = record.Disk;
      LdmTrace("  Disk    = '%s'", name.c_str());
      LdmTrace("    RID     = %x", rid);
      LdmTrace("    AltName = '%s'", std::string(k.AltName.view()).c_str());
      LdmTrace("    Flags   = %x", k.DiskFlags);
      LdmTrace("    LogId   = %x", Low32(k.LogId));
      break;
    }
    case RecordType::kDg: {
      const auto& g = record.Dg;
      LdmTrace("  Dg        = '%s'", name.c_str());
      LdmTrace("    RID     = %x", rid);
      LdmTrace("    DgGUID  = '%s'", std::string(g.DgGUID.view()).c_str());
      LdmTrace("    DgFlags = %x", g.DgFlags);
      LdmTrace("    LogId   = %x", Low32(g.LogId));
      LdmTrace("    Ncopy1  = %x", g.Ncopy1);
      LdmTrace("    Ncopy2  = %x", g.Ncopy2);
      LdmTrace("    DgVer   = %x", g.DgVer);
      LdmTrace("    DgBaseMn= %x", g.DgBaseMn);
      break;
    }
    default:
      break;
  }
}

// The first three groups are stored lowest byte first and are turned round here, while the last
// eight bytes keep their order. Leading bytes 33 22 11 00 print as 00112233. The buffer holds 32
// digits, four dashes and the terminator.
std::string FormatGuid(const Guid16& b) {
  char text[37];
  std::snprintf(text, sizeof(text),
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[3], b[2],
                b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return text;
}

}  // namespace Fdisk::Ldm
