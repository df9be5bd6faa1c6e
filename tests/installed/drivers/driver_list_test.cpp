#include "installed/drivers/driver_list.h"

#include <gmock/gmock.h>

#include "installed/drivers/install_callback.h"
#include "support/memory_directory.h"

namespace {

using namespace ZazedadOzudedur;
using Processor::AutoRef;
using Processor::String;

class FakeDriver final : public Processor::Implements<PrivateDriver> {
 public:
  FakeDriver(String model, std::shared_ptr<i_dir> folder)
      : model_(std::move(model)), folder_(std::move(folder)) {}
  String GetManufacturer() override { return u"Maker"; }
  String GetModel() override { return model_; }
  AutoRef<Sources> GetSources(DriverCallback*) override { return nullptr; }
  uint32_t GetResult(String&) override { return 0; }
  DriverSources* GetDriverSources() override { return nullptr; }
  std::shared_ptr<i_dir> GetFolder() override { return folder_; }
  String GetText() override { return {}; }
  AutoRef<DriverCallback> GetDriverCallback() override { return nullptr; }
  void SetResult(uint32_t, const String&) override {}

 private:
  String model_;
  std::shared_ptr<i_dir> folder_;
};

class DriverLists : public testing::Test {
 protected:
  AutoRef<PrivateDriver> Make(const char16_t* model, std::shared_ptr<i_dir> folder) {
    return Processor::MakeRef<FakeDriver>(model, std::move(folder));
  }
  support::Medium medium_;
  std::shared_ptr<i_dir> folder_ = support::OpenDirectory(medium_);
  std::shared_ptr<i_dir> other_ = support::OpenDirectory(medium_);
};

TEST_F(DriverLists, ItemsByIndexAndOutOfRange) {
  const auto list = CreateDriverList();
  for (const char16_t* model : {u"a", u"b", u"c"}) list->AddPrivate(Make(model, folder_).get());
  EXPECT_EQ(list->GetItem(2)->GetModel(), String(u"c"));
  EXPECT_EQ(list->GetItem(1)->GetModel(), String(u"b"));
  EXPECT_EQ(list->GetItem(3), nullptr);
  EXPECT_TRUE(list->Remove(list->GetItem(0).get()));
  EXPECT_EQ(list->GetItem(0)->GetModel(), String(u"b"));
  EXPECT_FALSE(list->Add(CreateSimpleDriver(u"m", u"plain").get()));
  EXPECT_EQ(list->GetCount(), 2u);
}

TEST_F(DriverLists, AppendingTakesAllOrNothing) {
  const auto list = CreateDriverList();
  list->AddPrivate(Make(u"a", folder_).get());
  const auto more = CreateDriverList();
  more->AddPrivate(Make(u"b", folder_).get());
  EXPECT_TRUE(list->Assign(more.get()));
  EXPECT_TRUE(list->Assign(list.get()));
  EXPECT_EQ(list->GetCount(), 2u);

  // A list of another kind that holds a plain driver.
  class PlainList final : public Processor::Implements<DriverList> {
   public:
    uint32_t GetCount() override { return 1; }
    AutoRef<Driver> GetItem(uint32_t) override { return CreateSimpleDriver(u"m", u"x"); }
    AutoRef<Sources> GetSources(DriverCallback*) override { return nullptr; }
    bool Assign(DriverList*) override { return false; }
    bool Add(Driver*) override { return false; }
    bool Remove(Driver*) override { return false; }
  };
  EXPECT_FALSE(list->Assign(Processor::MakeRef<PlainList>().get()));
  EXPECT_EQ(list->GetCount(), 2u);
}

TEST_F(DriverLists, SourcesHoldEachFolderOnceUntilTheListChanges) {
  const auto list = CreateDriverList();
  list->AddPrivate(Make(u"a", folder_).get());
  list->AddPrivate(Make(u"b", folder_).get());
  const AutoRef<Sources> sources = list->GetSources(nullptr);
  ASSERT_NE(sources, nullptr);
  EXPECT_EQ(sources->GetCount(), 1u);
  EXPECT_EQ(sources->GetFolder(1), nullptr);
  EXPECT_EQ(list->GetSources(nullptr), sources);

  list->AddPrivate(Make(u"c", nullptr).get());
  EXPECT_EQ(list->GetSources(nullptr), nullptr);
}

}  // namespace
