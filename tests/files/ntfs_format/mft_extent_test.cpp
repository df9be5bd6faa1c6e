/*
 * Checks the rules by which the first extent of the MFT's data is taken as believable. A sound
 * extent and its run list are the model, and each damaged case changes fresh copies of them to
 * break a rule, so a case that is wrongly accepted names the rule that no longer holds.
 */
#include "files/ntfs_format/mft_extent.h"

#include <gtest/gtest.h>

#include <functional>

namespace ntfs {
namespace {

// An MFT of 64 records of 1 KiB in 16 clusters of 4 KiB from cluster 4, in two runs.
constexpr MftPlace kPlace{
    .mft_cluster = 4, .cluster_size = 4096, .record_size = 1024, .cluster_count = 1000};
const std::vector<ClusterRun> kRuns = {{4, 10}, {200, 6}};

NonResidentHeader SoundExtent() {
  NonResidentHeader extent{};
  extent.lowest_vcn = 0;
  // The last cluster number is inclusive: VCNs 0 to 15 are the 16 clusters of the two runs.
  extent.highest_vcn = 15;
  extent.allocated_size = 16 * 4096;
  extent.data_size = 64 * 1024;
  extent.initialized_size = 64 * 1024;
  return extent;
}

TEST(NtfsMftExtent, TellsAnExtentThatCannotDescribeTheMft) {
  EXPECT_TRUE(DescribesMft(SoundExtent(), kRuns, false, kPlace));
  using Change = std::function<void(NonResidentHeader&, std::vector<ClusterRun>&)>;
  const std::pair<const char*, Change> kDamaged[] = {
      {"initialized past the data", [](auto& e, auto&) { e.initialized_size = 65 * 1024; }},
      {"initialized short of it", [](auto& e, auto&) { e.initialized_size = 63 * 1024; }},
      {"data past the allocation", [](auto& e, auto&) { e.data_size = 65 * 4096; }},
      {"allocation past the runs", [](auto& e, auto&) { e.allocated_size = 17 * 4096; }},
      {"allocation of no whole cluster", [](auto& e, auto&) { e.allocated_size = 15 * 4096 + 1; }},
      {"data of no whole record",
       [](auto& e, auto&) { e.data_size = e.initialized_size = 64 * 1024 - 8; }},
      {"fewer records than the system's",
       [](auto& e, auto&) { e.data_size = e.initialized_size = 15 * 1024; }},
      {"allocation past the volume",
       [](auto& e, auto& r) {
         // The run and the sizes grow together to 1100 clusters, so they agree with one another
         // and only the volume's 1000 clusters are exceeded.
         r = {{4, 1100}};
         e.highest_vcn = 1099;
         e.allocated_size = e.data_size = e.initialized_size = 1100 * 4096;
       }},
      {"a later first extent", [](auto& e, auto&) { e.lowest_vcn = 3; }},
      {"compressed", [](auto& e, auto&) { e.common.flags = AttributeHeader::kCompressed; }},
      {"elsewhere than the boot sector says", [](auto&, auto& r) { r[0].lcn = 5; }},
      {"a hole", [](auto&, auto& r) { r[1].lcn = ClusterRun::kSparse; }},
      {"no runs", [](auto&, auto& r) { r.clear(); }},
  };
  for (const auto& [what, change] : kDamaged) {
    NonResidentHeader extent = SoundExtent();
    std::vector<ClusterRun> runs = kRuns;
    change(extent, runs);
    EXPECT_FALSE(DescribesMft(extent, runs, false, kPlace)) << what;
  }
}

// The first extent of an MFT whose list places more in other records ends short of its allocation.
TEST(NtfsMftExtent, OfAListedMftMayEndShortOfItsSize) {
  NonResidentHeader extent = SoundExtent();
  // The sizes speak of 32 clusters while the runs cover 16, which only a list of further extents
  // can explain.
  extent.allocated_size = 32 * 4096;
  extent.data_size = extent.initialized_size = 128 * 1024;
  EXPECT_TRUE(DescribesMft(extent, kRuns, true, kPlace));
  EXPECT_FALSE(DescribesMft(extent, kRuns, false, kPlace));
  // Fifteen clusters are fewer than the 16 that the runs already map, and a list does not excuse
  // that.
  extent.allocated_size = 15 * 4096;
  extent.data_size = extent.initialized_size = 60 * 1024;
  EXPECT_FALSE(DescribesMft(extent, kRuns, true, kPlace));
}

}  // namespace
}  // namespace ntfs
