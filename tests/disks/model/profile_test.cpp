#include "disks/model/profile.h"

#include <stdexcept>

#include "disks/model/ref_object.h"

namespace {

using Fdisk::Profile::GetHistogramCollector;
using Fdisk::Profile::GetStandardCollector;

int CountAt(const char* file, int line) {
  for (const auto& entry : GetStandardCollector().entries()) {
    if (entry.key.file == file && entry.key.line == line) return entry.count;
  }
  return 0;
}

TEST(Profile, CountsEachPlaceHoweverItIsLeft) {
  static const char kFile[] = "profile_test";
  static const char kSameName[] = "profile_test";
  GetStandardCollector().Reset();
  for (int i = 0; i < 2; ++i) {
    const Fdisk::Profile::CheckPoint point(kFile, 10, "Returns");
  }
  try {
    const Fdisk::Profile::CheckPoint point(kFile, 10, "Throws");
    throw std::runtime_error("out");
  } catch (const std::runtime_error&) {
  }
  { const Fdisk::Profile::CheckPoint point(kSameName, 10, "Elsewhere"); }
  { const Fdisk::Profile::CheckPoint point(kFile, 11, "Next"); }
  EXPECT_EQ(CountAt(kFile, 10), 3);
  EXPECT_EQ(CountAt(kSameName, 10), 1);
  EXPECT_EQ(CountAt(kFile, 11), 1);
  EXPECT_EQ(GetStandardCollector().entries().size(), 3u);
  EXPECT_NE(GetStandardCollector().Report().find(
                "\nfunction: Returns\nfile: profile_test\nline: 10\ncount: 3\n"),
            std::string::npos);
}

TEST(Profile, HistogramGroupsValuesOfOnePlace) {
  static const char kFile[] = "histogram_test";
  GetHistogramCollector().Reset();
  for (const uint64_t value : {uint64_t{16}, uint64_t{8}, uint64_t{1} << 32}) {
    const Fdisk::Profile::HistogramCheckPoint point(kFile, 5, "IoOp", value);
  }
  const std::string report = GetHistogramCollector().Report();
  EXPECT_EQ(report.find("function: IoOp"), report.rfind("function: IoOp"));
  EXPECT_LT(report.find("value = 8,"), report.find("value = 16,"));
  EXPECT_NE(report.find("value = 4294967296, count = 1"), std::string::npos);
  const std::string all = Fdisk::Profile::ReportAllToString();
  EXPECT_LT(all.find("COLLECTOR 1, DESCRIPTION: STANDARD COLLECTOR"),
            all.find("COLLECTOR 2, DESCRIPTION: HISTOGRAM COLLECTOR"));
}

class Counted : public Fdisk::RefObject {
 public:
  explicit Counted(int& alive) : alive_(alive) { ++alive_; }
  ~Counted() override { --alive_; }

 private:
  int& alive_;
};

TEST(RefPtr, DestroysWithTheLastHolder) {
  int alive = 0;
  auto* object = new Counted(alive);
  {
    Fdisk::RefPtr<Counted> first(object);
    {
      Fdisk::RefPtr<Counted> second = first;
      EXPECT_EQ(object->RefCount(), 2);
      second = object;  // The pointer it holds already.
      EXPECT_EQ(object->RefCount(), 2);
    }
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);

  auto* adopted = new Counted(alive);
  adopted->AddRef();
  { Fdisk::RefPtr<Counted> holder(adopted, false); }
  EXPECT_EQ(alive, 0);
  Fdisk::RefPtr<Counted> empty;
  EXPECT_FALSE(empty);
}

}  // namespace
