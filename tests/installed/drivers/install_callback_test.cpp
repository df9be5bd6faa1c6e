#include "installed/drivers/install_callback.h"

#include <gmock/gmock.h>

#include "framework/batch/messenger.h"
#include "framework/batch/progress_state.h"
#include "installed/drivers/driver_storage.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/install_steps.h"
#include "installed/drivers/schedule_install.h"
#include "runtime/base/directory.h"
#include "runtime/base/memory_file.h"
#include "support/fat_volume.h"

namespace {

using namespace ZazedadOzudedur;
using Processor::AutoRef;
using Processor::MessageFlags;
using Processor::String;

// The operation's progress sink, which also carries its messenger.
class Owner final : public Processor::Implements<Processor::Progress, Processor::Messenger> {
 public:
  bool Update(const Processor::ProgressReport& report) override {
    if (report.percentage) percentages.push_back(*report.percentage);
    return true;
  }
  MessageFlags Ask(const Processor::MessageRequest& request) override {
    asked.push_back(request);
    if (answers.empty()) return MessageFlags::kNone;
    const MessageFlags answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  void Close(uint32_t) override {}
  void CloseAll() override {}

  std::vector<uint32_t> percentages;
  std::vector<Processor::MessageRequest> asked;
  std::vector<MessageFlags> answers;
};

class NeverConnects final : public Processor::Implements<DriverStorage> {
 public:
  bool SetPath(const String&) override { return false; }
  const String& GetPath() override { return path_; }
  bool SetUserName(const String&) override { return false; }
  const String& GetUserName() override { return user_; }
  bool SetPassword(const String&) override { return false; }
  const String& GetPassword() override { return user_; }
  i_dir* Connect() override {
    ++connects;
    return nullptr;
  }
  int connects = 0;

 private:
  String path_ = u"\\\\srv\\drivers";
  String user_;
};

class UiCallback final : public Processor::Implements<DriverCallback> {
 public:
  std::shared_ptr<i_dir> LocateFile(const String& location, Driver* driver, String&,
                                    const String& file_name) override {
    files.push_back(location.ToUtf8() + ":" + driver->GetModel().ToUtf8() + ":" +
                    file_name.ToUtf8());
    return nullptr;
  }
  std::shared_ptr<i_dir> LocateDriver(const String& location, const std::string& id) override {
    drivers.push_back(location.ToUtf8() + ":" + id);
    return nullptr;
  }
  std::vector<std::string> files, drivers;
};

struct Pass {
  explicit Pass(AutoRef<DriverCallback> ui = nullptr,
                std::vector<String> names = {u"XP", u"2003", u"Vista"})
      : callback(std::move(ui), std::move(names), owner, cancelled) {}
  AutoRef<Owner> owner = Processor::MakeRef<Owner>();
  std::atomic<bool> cancelled = false;
  InstDrvCallback callback;
};

TEST(InstallCallback, ProgressIsTheShareOfTheCurrentLocation) {
  Pass pass;
  pass.callback.ReportProgress(50);
  pass.callback.NextLocation();
  pass.callback.ReportProgress(50);
  pass.callback.NextLocation();
  pass.callback.ReportProgress(100);
  EXPECT_THAT(pass.owner->percentages, testing::ElementsAre(16, 49, 99));

  Pass empty(nullptr, {});
  empty.callback.ReportProgress(50);
  EXPECT_TRUE(empty.owner->percentages.empty());
}

TEST(InstallCallback, SkipAllHoldsForItsOwnKindOnly) {
  Pass pass;
  pass.owner->answers = {MessageFlags::kSkipAll, MessageFlags::kSkip};
  EXPECT_EQ(pass.callback.OnFileNotFound(u"Maker", u"Model", u"a.sys"), nullptr);
  EXPECT_EQ(pass.callback.OnFileNotFound(u"Maker", u"Model", u"b.sys"), nullptr);
  EXPECT_EQ(pass.callback.OnDriverNotFound("PCI\\VEN_8086&DEV_1234"), nullptr);
  ASSERT_EQ(pass.owner->asked.size(), 2u);
  EXPECT_EQ(pass.owner->asked[0].code, 0x1D0195u);
  EXPECT_THAT(pass.owner->asked[0].message.ToUtf8(), testing::HasSubstr("a.sys"));
  EXPECT_EQ(pass.owner->asked[1].code, 0x1D0194u);
  EXPECT_THAT(pass.owner->asked[1].message.ToUtf8(),
              testing::HasSubstr("PCI\\VEN_8086&DEV_1234' для 'XP'"));
  EXPECT_FALSE(pass.callback.IsCancelled());
}

// A file left out of a driver's copy is asked about by its path: Skip goes on without it, Skip all
// without asking again, and Cancel ends the pass.
TEST(InstallCallback, AFileLeftOutIsAskedAboutByItsPath) {
  Pass pass;
  pass.owner->answers = {MessageFlags::kSkip, MessageFlags::kSkipAll};
  EXPECT_TRUE(pass.callback.OnFileLeftOut(u"D:\\net\\..\\a.sys"));
  EXPECT_TRUE(pass.callback.OnFileLeftOut(u"D:\\net\\b\\c.sys"));
  EXPECT_TRUE(pass.callback.OnFileLeftOut(u"D:\\net\\d/e.sys"));
  ASSERT_EQ(pass.owner->asked.size(), 2u);
  EXPECT_EQ(pass.owner->asked[0].code, kFileLeftOutQuestion);
  EXPECT_EQ(pass.owner->asked[0].message.ToUtf8(),
            "Не удалось скопировать файл или папку: 'D:\\net\\..\\a.sys'.");
  EXPECT_TRUE(HasFlag(pass.owner->asked[0].flags, MessageFlags::kSkip));

  Pass cancelled;
  EXPECT_FALSE(cancelled.callback.OnFileLeftOut(u"D:\\..\\a.sys"));
  EXPECT_TRUE(cancelled.callback.IsCancelled());
}

TEST(InstallCallback, AClosedQuestionCancelsThePass) {
  Pass pass;
  pass.callback.OnDriverNotFound("x");
  EXPECT_TRUE(pass.callback.IsCancelled());
}

TEST(InstallCallback, RetryAsksAgainUntilTheStorageConnects) {
  Pass pass;
  pass.owner->answers = {MessageFlags::kRetry, MessageFlags::kRetry, MessageFlags::kSkip};
  const auto storage = Processor::MakeRef<NeverConnects>();
  pass.callback.OnStorageUnavailable(*storage);
  EXPECT_EQ(storage->connects, 2);
  ASSERT_EQ(pass.owner->asked.size(), 3u);
  EXPECT_EQ(pass.owner->asked[0].code, 0x1D0193u);
  EXPECT_THAT(pass.owner->asked[0].details.ToUtf8(), testing::HasSubstr("текущий пользователь"));
  EXPECT_FALSE(pass.callback.IsCancelled());
}

TEST(InstallCallback, ADriverCallbackAnswersDriversAndFilesButNotStorages) {
  const auto ui = Processor::MakeRef<UiCallback>();
  Pass pass(ui);
  pass.owner->answers = {MessageFlags::kSkipAll};
  pass.callback.OnDriverNotFound("ID1");
  pass.callback.OnFileNotFound(u"Maker", u"Model", u"f.sys");
  const auto storage = Processor::MakeRef<NeverConnects>();
  pass.callback.OnStorageUnavailable(*storage);
  EXPECT_THAT(ui->drivers, testing::ElementsAre("XP:ID1"));
  EXPECT_THAT(ui->files, testing::ElementsAre("XP:Model:f.sys"));
  EXPECT_EQ(pass.owner->asked.size(), 1u);
}

std::unique_ptr<Inf> InfOfClass(std::string_view guid_line) {
  const std::string text = "[Version]\n" + std::string(guid_line) + "\n";
  const auto file =
      NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return ParseInf(*file, nullptr, 0);
}

TEST(InfFilters, AcceptTheirClassesByWholeTextIgnoringCase) {
  const struct {
    const char* line;
    uint32_t start, net;
  } cases[] = {
      {"ClassGuid={4d36e972-e325-11ce-bfc1-08002be10318}", 0x1D0198, 0x1D0000},
      {"ClassGuid={4D36E966-E325-11CE-BFC1-08002BE10318}", 0x1D0000, 0x1D0198},
      {"ClassGuid={4D36E97B-E325-11CE-BFC1-08002BE10318}", 0x1D0000, 0x1D0198},
      {"ClassGuid=4D36E97B-E325-11CE-BFC1-08002BE10318", 0x1D0198, 0x1D0198},
      {"ClassGuid=", 0x1D019A, 0x1D019A},
      {"Class=Net", 0x1D019A, 0x1D019A},
  };
  for (const auto& test : cases) {
    const auto inf = InfOfClass(test.line);
    ASSERT_NE(inf, nullptr);
    EXPECT_EQ(IdeScsiHalInfFilter().Check(*inf), test.start) << test.line;
    EXPECT_EQ(NetInfFilter().Check(*inf), test.net) << test.line;
  }
  EXPECT_TRUE(EnableForcing().IsForcing());
  EXPECT_FALSE(EnableForcing().IsRecursive());
  EXPECT_TRUE(EnableRecursion().IsRecursive());
}

TEST(EngineCallbacks, ReportInstalledDevicesAndStopOnCancel) {
  CallbacksImpl silent(nullptr);
  try {
    silent.OnMissingFile(u"x.sys");
    ADD_FAILURE();
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), 0x1D0195u);
  }
  silent.OnDeviceDone({"PCI\\A"}, 0x1D0000);
  silent.OnDeviceDone({"PCI\\B"}, 0x1D0192);
  EXPECT_EQ(silent.GetInstalled(), DeviceIdList{{"PCI\\A"}});

  Pass pass;
  CallbacksImpl callbacks(&pass.callback);
  callbacks.OnProgress(40, 100);
  pass.cancelled = true;
  try {
    callbacks.OnStep(u"copy");
    ADD_FAILURE();
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), 0x1D0001u);
  }
  EXPECT_THAT(pass.owner->percentages, testing::ElementsAre(13));
}

// A name of an INF that would lead out of its folder is asked about by its path, as a file left
// out of its driver; the pass notes it, and Cancel there ends the pass.
TEST(EngineCallbacks, ANameThatLeavesItsFolderIsAskedAboutByItsPath) {
  FatVolume volume(support::VolumeType::kFat16, {{"NET/E.INF", {}}});
  const std::unique_ptr<i_dir> net(volume.root->OpenDir(u"NET"));
  ASSERT_TRUE(net);
  Pass pass;
  pass.owner->answers = {MessageFlags::kSkip, MessageFlags::kCancel};
  CallbacksImpl callbacks(&pass.callback);
  callbacks.OnNameLeavesFolder(*net, u"..\\layout.inf");
  ASSERT_EQ(pass.owner->asked.size(), 1u);
  EXPECT_EQ(pass.owner->asked[0].code, kFileLeftOutQuestion);
  EXPECT_THAT(pass.owner->asked[0].message.ToUtf8(), testing::HasSubstr("NET\\..\\layout.inf'"));
  EXPECT_TRUE(pass.callback.LeftOutFiles());
  EXPECT_THROW(callbacks.OnNameLeavesFolder(*net, u"..\\dep.inf"), Common::Error);
  EXPECT_TRUE(pass.callback.IsCancelled());
  // Without an install callback it is only traced.
  CallbacksImpl silent(nullptr);
  silent.OnNameLeavesFolder(*net, u"..\\layout.inf");
}

// Tells which texts the missing-file question was asked with.
class Asked final : public InstallDriversCallback {
 public:
  void ReportProgress(uint32_t) override {}
  bool IsCancelled() override { return cancelled; }
  std::shared_ptr<i_dir> OnDriverNotFound(const std::string&) override { return nullptr; }
  std::shared_ptr<i_dir> OnFileNotFound(const String& manufacturer, const String& model,
                                        const String& file_name) override {
    questions.push_back(manufacturer.ToUtf8() + ":" + model.ToUtf8() + ":" + file_name.ToUtf8());
    return nullptr;
  }
  void OnStorageUnavailable(DriverStorage&) override {}
  bool OnFileLeftOut(const String&) override { return true; }
  std::vector<std::string> questions;
  bool cancelled = false;
};

TEST(EngineCallbacks, MissingFilesAreAskedForWithTheDevicesNames) {
  Asked asked;
  const auto step = Processor::MakeRef<ScheduleInstall>(&asked);
  step->SetDescription(u"Old", u"Older");
  step->SetDescription(u"Maker", u"Model");
  String found;
  EXPECT_EQ(step->LocateFile(u"XP", nullptr, found, u"a.sys"), nullptr);
  EXPECT_EQ(step->LocateDriver(u"XP", "PCI\\A"), nullptr);
  EXPECT_EQ(Processor::MakeRef<ScheduleInstall>(false)->LocateFile(u"XP", nullptr, found, u"b"),
            nullptr);

  CallbacksImpl callbacks(&asked);
  callbacks.OnDeviceStart({"PCI\\A"}, u"Card maker", u"Card");
  EXPECT_EQ(callbacks.OnMissingFile(u"b.sys"), nullptr);
  callbacks.OnDeviceStart({"PCI\\A"}, u"", u"");
  asked.cancelled = true;
  EXPECT_THROW(callbacks.OnMissingFile(u"c.sys"), Common::Error);
  EXPECT_THAT(asked.questions,
              testing::ElementsAre("Maker:Model:a.sys", "Card maker:Card:b.sys", "::c.sys"));
}

}  // namespace
