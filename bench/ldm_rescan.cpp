// Times the rescan of a dynamic disk group, the commit of a change to it, and reads of its striped
// and RAID-5 volumes. The disks are the fixture's (tests/support/ldm_group.py), held in memory and
// counting their transfers, so the figures show what the database reading and writing and the
// volume mapping cost.
//
// Usage: bench_ldm_rescan FOLDER [passes], FOLDER holding disk0.img to disk2.img. Prints the disk
// reads and the processor time of one rescan, the transfers and time of one commit (a drive hint
// and a size change of a simple volume, written to all three disks), and the MB/s of whole-volume
// reads in requests of one stripe.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "disks/ldm/ps_ldm_driver.h"
#include "disks/mbr/ps_mbr_driver.h"
#include "disks/model/locations.h"
#include "disks/model/property_keys.h"

namespace {

class CountingDisk final : public Fdisk::SimpleDisk {
 public:
  explicit CountingDisk(std::vector<uint8_t> bytes)
      : SimpleDisk(512, bytes.size() / 512, {.sector = 63, .head = 254}),
        bytes_(std::move(bytes)) {}
  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first, void* buffer, uint64_t count) override {
    if (code == Fdisk::IoCode::kRead) {
      ++reads;
      std::memcpy(buffer, &bytes_[first * 512], count * 512);
    }
    if (code == Fdisk::IoCode::kWrite) {
      ++writes;
      std::memcpy(&bytes_[first * 512], buffer, count * 512);
    }
    return {};
  }
  uint64_t reads = 0;
  uint64_t writes = 0;

 private:
  std::vector<uint8_t> bytes_;
};

double Seconds(std::clock_t start) { return double(std::clock() - start) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_ldm_rescan FOLDER [passes]\n");
    return 2;
  }
  const int passes = argc > 2 ? std::atoi(argv[2]) : 20;
  std::vector<std::unique_ptr<CountingDisk>> disks;
  Fdisk::PortionMap raw;
  for (int i = 0; i < 3; ++i) {
    std::ifstream file(std::string(argv[1]) + "/disk" + std::to_string(i) + ".img",
                       std::ios::binary);
    disks.push_back(std::make_unique<CountingDisk>(
        std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {})));
    Fdisk::PSPortion portion(
        Fdisk::ObjectId(0x7FFFFFFF),
        std::make_unique<Fdisk::RawLocation>(Fdisk::ObjectId(100 + i), *disks.back()), false,
        Fdisk::PSPortion::AccessMode::kPassThrough);
    raw.emplace(portion.GetId(), std::move(portion));
  }
  Fdisk::PSMbrDriver mbr;
  if (mbr.ProcessLayers(raw, raw)) return 1;
  double best = 1e9;
  uint64_t reads = 0;
  std::unique_ptr<Fdisk::PSLdmDriver> ldm;
  for (int pass = 0; pass < passes; ++pass) {
    for (auto& disk : disks) disk->reads = 0;
    ldm = std::make_unique<Fdisk::PSLdmDriver>();
    const std::clock_t start = std::clock();
    if (ldm->ProcessLayers(raw, mbr.GetPortions())) return 1;
    best = std::min(best, Seconds(start));
    reads = 0;
    for (auto& disk : disks) reads += disk->reads;
  }
  std::printf("rescan of one group on 3 disks: %llu reads, %.0f us\n",
              static_cast<unsigned long long>(reads), best * 1e6);
  // A commit: the simple volume shrinks by a sector and grows back, each request written at once.
  {
    Fdisk::ObjectId simple{};
    uint64_t size = 0;
    for (const auto& entry : ldm->GetComputer().Volumes) {
      if (entry.VolType == Fdisk::LdmVolType::SimpleRestricted) {
        simple = entry.Record->ObjectId;
        size = entry.VolSize;
      }
    }
    double fastest = 1e9;
    uint64_t reads_of_commit = 0, writes_of_commit = 0;
    for (int pass = 0; pass < passes; ++pass) {
      for (const uint64_t to : {size - 1, size}) {
        Fdisk::NamedVars::VarContainer request;
        request.Set(Fdisk::keys::portion, simple);
        request.Set(Fdisk::keys::RealOperation, true);
        request.Set(Fdisk::keys::VolumeSize, to);
        request.Set(Fdisk::keys::ModifyVolumeType, false);
        request.Set(Fdisk::keys::OpRequest,
                    std::vector<Fdisk::LdmOpRequest>{{Fdisk::ObjectId(100), 0, 0}});
        for (auto& disk : disks) disk->reads = disk->writes = 0;
        const std::clock_t start = std::clock();
        if (ldm->ChangePortion(request)) return 1;
        fastest = std::min(fastest, Seconds(start));
        reads_of_commit = writes_of_commit = 0;
        for (auto& disk : disks) {
          reads_of_commit += disk->reads;
          writes_of_commit += disk->writes;
        }
      }
    }
    std::printf("commit of one group on 3 disks: %llu reads, %llu writes, %.0f us\n",
                static_cast<unsigned long long>(reads_of_commit),
                static_cast<unsigned long long>(writes_of_commit), fastest * 1e6);
    for (auto& disk : disks) disk->reads = 0;
    Fdisk::PSLdmDriver again;
    const std::clock_t start = std::clock();
    if (again.ProcessLayers(raw, mbr.GetPortions())) return 1;
    uint64_t reads_after = 0;
    for (auto& disk : disks) reads_after += disk->reads;
    std::printf("rescan after the commits: %llu reads, %.0f us, %zu volumes\n",
                static_cast<unsigned long long>(reads_after), Seconds(start) * 1e6,
                again.GetComputer().Volumes.size());
  }
  for (const auto& entry : ldm->GetComputer().Volumes) {
    if (entry.VolType != Fdisk::LdmVolType::Striped && entry.VolType != Fdisk::LdmVolType::Raid5) {
      continue;
    }
    struct Find : Fdisk::LocationVisitor {
      void Visit(Fdisk::LdmLocation& location) override { device = location.GetSimpleDisk(); }
      Fdisk::SimpleDisk* device = nullptr;
    } find;
    ldm->GetPortions().at(entry.Record->ObjectId).GetLocation().Accept(find);
    std::vector<uint8_t> buffer(128 * 512);
    double fastest = 1e9;
    for (int pass = 0; pass < passes; ++pass) {
      const std::clock_t start = std::clock();
      for (int repeat = 0; repeat < 50; ++repeat) {
        for (uint64_t first = 0; first + 128 <= entry.VolSize; first += 128) {
          if (find.device->IoOp(Fdisk::IoCode::kRead, first, buffer.data(), 128)) return 1;
        }
      }
      fastest = std::min(fastest, Seconds(start));
    }
    std::printf("%s (%s): %.0f MB/s\n", entry.Name.c_str(),
                Fdisk::Ldm::VolumeTypeText(entry.VolType),
                50.0 * entry.VolSize * 512 / 1e6 / fastest);
  }
  return 0;
}
