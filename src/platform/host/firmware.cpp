// The host's firmware, as an image of memory built from what the kernel exports:
//
//   0x00400  the BIOS data area, all zeros, so that base memory reads as 0 KB
//   0xE0000  an RSDP of revision 0 pointing at the RSDT
//   0x100000 an RSDT listing the FACP, then the FACP and the DSDT, each 4 KiB aligned
//
// The FACP's DSDT pointers are rewritten and every checksum is made anew. There is no MP table:
// /dev/mem is never read.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/firmware.h"
#include "platform/machine.h"

namespace platform {
namespace {

constexpr uint64_t kBiosDataArea = 0x400;
constexpr uint64_t kRsdpAddress = 0xE0000;
constexpr uint64_t kTablesAddress = 0x100000;
// The header that ACPI tables share, with the table's length at byte 4 and its checksum at byte 9.
constexpr size_t kAcpiHeader = 36;
// The FACP names the DSDT twice: by a 32-bit address here and, in longer tables, by a 64-bit one
// at kFacpExtendedDsdt.
constexpr size_t kFacpDsdt = 40;
constexpr size_t kFacpExtendedDsdt = 140;
constexpr size_t kTableAlignment = 0x1000;

// kAbsent stands for every failure other than a refusal of access. Build goes on without an absent
// table, but a denied one makes all of memory unreadable.
enum class FileRead { kOk, kAbsent, kDenied };

FileRead ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return errno == EACCES || errno == EPERM ? FileRead::kDenied : FileRead::kAbsent;
  bytes.clear();
  uint8_t piece[4096];
  for (;;) {
    const ssize_t got = read(descriptor, piece, sizeof piece);
    if (got < 0) {
      // Looked at before close, which may change errno.
      const bool denied = errno == EACCES || errno == EPERM;
      close(descriptor);
      return denied ? FileRead::kDenied : FileRead::kAbsent;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), piece, piece + got);
  }
  close(descriptor);
  return FileRead::kOk;
}

// Stores the low 32 bits, lowest byte first. The caller makes sure that four bytes from `at`
// exist.
void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutLe64(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
  for (size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Makes the first `length` bytes add up to 0 modulo 256. The field is zeroed first so that its old
// value doesn't count: if the rest adds up to 0x1F0, the sum is kept as 0xF0 and 0x10 is stored.
// Any later change to the table needs a new call.
void SetChecksum(std::vector<uint8_t>& bytes, size_t field, size_t length) {
  bytes[field] = 0;
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  bytes[field] = static_cast<uint8_t>(-sum);
}

// Rounds up to whole 4 KiB: 276 gives 4096, 4096 stays, 4097 gives 8192.
size_t Aligned(size_t size) {
  return (size + kTableAlignment - 1) / kTableAlignment * kTableAlignment;
}

class HostFirmware final : public Firmware {
 public:
  explicit HostFirmware(std::string sysfs_root) : root_(std::move(sysfs_root)) {}

  PhysicalRead ReadPhysical(uint64_t address, uint32_t bytes) override {
    if (!built_) Build();
    if (denied_) return {.status = PhysicalStatus::kNotReadable};
    // The region that may hold the address is the last one starting at or below it. For 0x100010
    // the search finds the FACP at 0x101000 and steps back to the RSDT at 0x100000. That is 40
    // bytes long, so from offset 16 at most 24 bytes are returned, however many were asked for.
    auto region = image_.upper_bound(address);
    if (region == image_.begin()) return {};
    --region;
    const uint64_t offset = address - region->first;
    if (offset >= region->second.size()) return {};
    const size_t count = std::min<uint64_t>(bytes, region->second.size() - offset);
    const auto begin = region->second.begin() + static_cast<ptrdiff_t>(offset);
    return {.status = PhysicalStatus::kBytes,
            .bytes = std::vector<uint8_t>(begin, begin + static_cast<ptrdiff_t>(count))};
  }

  bool HasLongMode() override {
#if defined(__x86_64__)
    return true;
#else
    return false;
#endif
  }

  // The highest bus number in PCI domain 0, or 0 if no device is listed there. Other domains are
  // left out, as ReadPciConfig looks in domain 0 only.
  std::optional<uint8_t> PciLastBus() override {
    std::error_code error;
    std::filesystem::directory_iterator entries(root_ / "bus/pci/devices", error);
    if (error) return std::nullopt;
    int last = 0;
    for (const auto& entry : entries) {
      unsigned domain = 0, bus = 0, device = 0, function = 0;
      // The names are hexadecimal: "0000:3a:00.0" is bus 58.
      if (std::sscanf(entry.path().filename().c_str(), "%x:%x:%x.%x", &domain, &bus, &device,
                      &function) == 4 &&
          domain == 0 && bus <= 0xFF)
        last = std::max(last, static_cast<int>(bus));
    }
    return static_cast<uint8_t>(last);
  }

  std::optional<uint32_t> ReadPciConfig(uint8_t bus, uint8_t device, uint8_t function,
                                        uint16_t offset, uint8_t width) override {
    if (width != 1 && width != 2 && width != 4) return std::nullopt;
    char name[32];
    std::snprintf(name, sizeof name, "0000:%02x:%02x.%x/config", bus, device, function);
    const std::filesystem::path path = root_ / "bus/pci/devices" / name;
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A function that isn't there reads as all ones, as on a real bus: 0xFF for one byte, 0xFFFF
    // for two. Four bytes need the constant, since shifting a 32-bit value by 32 is undefined.
    const uint32_t ones = width == 4 ? kPciAllOnes : (1u << (8 * width)) - 1;
    if (descriptor < 0) return errno == ENOENT ? std::optional<uint32_t>(ones) : std::nullopt;
    uint8_t bytes[4] = {};
    const ssize_t got = pread(descriptor, bytes, width, offset);
    close(descriptor);
    // The kernel may give less than was asked, such as past the part of the configuration space
    // open to this user. That is no value, not ones.
    if (got != width) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value |= uint32_t{bytes[i]} << (8 * i);
    return value;
  }

 private:
  void Build() {
    // Set before anything can fail, so the tables are read once and a refusal is remembered.
    built_ = true;
    const std::filesystem::path tables = root_ / "firmware/acpi/tables";
    std::vector<uint8_t> facp, dsdt;
    const FileRead facp_read = ReadWholeFile(tables / "FACP", facp);
    const FileRead dsdt_read = ReadWholeFile(tables / "DSDT", dsdt);
    if (facp_read == FileRead::kDenied || dsdt_read == FileRead::kDenied) {
      denied_ = true;
      return;
    }
    image_[kBiosDataArea] = std::vector<uint8_t>(0x100, 0);
    // Without a usable FACP only the BIOS data area is left, and no RSDP leads to tables. The size
    // check also keeps the write of the 32-bit pointer within the table.
    if (facp_read != FileRead::kOk || facp.size() < kFacpDsdt + 4) return;

    const uint64_t rsdt_address = kTablesAddress;
    const uint64_t facp_address = rsdt_address + kTableAlignment;
    // A FACP of 276 bytes at 0x101000 puts the DSDT at 0x102000.
    const uint64_t dsdt_address = facp_address + Aligned(facp.size());
    if (dsdt_read == FileRead::kOk && dsdt.size() >= kAcpiHeader) {
      PutLe32(facp, kFacpDsdt, dsdt_address);
      // A shorter FACP has no room for the 64-bit pointer and keeps only the 32-bit one.
      if (facp.size() >= kFacpExtendedDsdt + 8) PutLe64(facp, kFacpExtendedDsdt, dsdt_address);
      image_[dsdt_address] = std::move(dsdt);
    } else {
      // With no DSDT in the image, the host's own address would point at memory that ReadPhysical
      // can't give.
      PutLe32(facp, kFacpDsdt, 0);
      if (facp.size() >= kFacpExtendedDsdt + 8) PutLe64(facp, kFacpExtendedDsdt, 0);
    }
    // After the pointers are in place, as they count towards the sum.
    SetChecksum(facp, 9, facp.size());
    image_[facp_address] = std::move(facp);

    // A header and a single 32-bit entry, the FACP's address.
    std::vector<uint8_t> rsdt(kAcpiHeader + 4, 0);
    std::copy_n("RSDT", 4, rsdt.begin());
    PutLe32(rsdt, 4, rsdt.size());
    rsdt[8] = 1;
    PutLe32(rsdt, kAcpiHeader, facp_address);
    SetChecksum(rsdt, 9, rsdt.size());
    image_[rsdt_address] = std::move(rsdt);

    // Revision 0 is 20 bytes long, and its revision byte stays zero from the fill.
    std::vector<uint8_t> rsdp(20, 0);
    std::copy_n("RSD PTR ", 8, rsdp.begin());
    PutLe32(rsdp, 16, rsdt_address);
    SetChecksum(rsdp, 8, rsdp.size());
    image_[kRsdpAddress] = std::move(rsdp);
  }

  std::filesystem::path root_;
  bool built_ = false;
  bool denied_ = false;
  std::map<uint64_t, std::vector<uint8_t>> image_;
};

std::unique_ptr<Firmware>& Installed() {
  static auto* firmware = new std::unique_ptr<Firmware>;  // Outlives the static destructors.
  return *firmware;
}

}  // namespace

// Creates the host's firmware on first use, unless one was installed before.
Firmware& ThisFirmware() {
  std::unique_ptr<Firmware>& firmware = Installed();
  // A machine description that a test wrote in the form of sysfs stands in for the host's own.
  if (!firmware)
    firmware = host::CreateHostFirmware(GetEnvironment(kSysfsVariable).value_or("/sys"));
  return *firmware;
}

// The caller owns what was installed before, null if there was nothing, and can put it back later.
// References from ThisFirmware last only as long as that object.
std::unique_ptr<Firmware> InstallFirmware(std::unique_ptr<Firmware> firmware) {
  std::unique_ptr<Firmware> previous = std::move(Installed());
  Installed() = std::move(firmware);
  return previous;
}

namespace host {
std::unique_ptr<Firmware> CreateHostFirmware(const std::string& sysfs_root) {
  return std::make_unique<HostFirmware>(sysfs_root);
}
}  // namespace host

}  // namespace platform
