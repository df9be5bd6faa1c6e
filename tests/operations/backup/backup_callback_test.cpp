// How the product's operations word a failure for the user: by what the work was writing or doing.
#include "operations/backup/backup_callback.h"

#include "engine/core/da_api.h"
#include "imaging/volume/errors.h"
#include "operations/commit/commit.h"
#include "script_fixture.h"

namespace {

struct WriteFailure {
  const char* operation;
  AutoRef<Stelvarin::ArchiveOperation> (*make)(const AutoRef<FakeMessenger>&);
  const char16_t* message;  // As the box shows it, with the error's code after it.
  const char16_t* details;
};

template <class Operation>
AutoRef<Stelvarin::ArchiveOperation> Make(const AutoRef<FakeMessenger>& messenger) {
  return MakeRef<Operation>(messenger);
}

// The callback of an operation that `make` gives `messenger`, over a commit of its own.
struct CallbackOfOperation {
  explicit CallbackOfOperation(
      AutoRef<Stelvarin::ArchiveOperation> (*make)(const AutoRef<FakeMessenger>&))
      : operation(make(messenger)),
        callback(MakeRef<Stelvarin::BackupCallback>(
            *commit, *operation, AutoRef<DaProcessor::CallbackHandler>(&*commit))) {}

  const AutoRef<FakeMessenger> messenger = MakeRef<FakeMessenger>();
  const AutoRef<Stelvarin::ArchiveOperation> operation;
  const AutoRef<DaProcessor::Commit> commit = DaProcessor::CreateCommit();
  const AutoRef<Stelvarin::BackupCallback> callback;
};

class BackupCallbackWording : public testing::TestWithParam<WriteFailure> {};

TEST_P(BackupCallbackWording, NamesWhatCouldNotBeWritten) {
  const WriteFailure& failure = GetParam();
  const CallbackOfOperation made(failure.make);
  const AutoRef<FakeMessenger>& messenger = made.messenger;
  made.callback->ReportError({.disk = 1, .error = resizer::MakeError(resizer::ErrorCode::kWrite)});
  ASSERT_EQ(messenger->requests.size(), 1u);
  EXPECT_EQ(messenger->requests[0].message, String(failure.message));
  EXPECT_EQ(messenger->requests[0].details, String(failure.details));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, BackupCallbackWording,
    testing::Values(
        WriteFailure{"Backup", &Make<Stelvarin::Backup>,
                     u"Не удалось записать данные в архив. (0x70004)",
                     u"Возможной причиной этого является плохое качество носителя. "},
        WriteFailure{"Restore", &Make<Stelvarin::Restore>,
                     u"Не удалось записать данные на жесткий диск. (0x70004)",
                     u"Возможной причиной этого является наличие на нем поврежденных секторов."}),
    [](const testing::TestParamInfo<WriteFailure>& info) { return info.param.operation; });

// A failure that the callback has no words of its own for is told by its own text, with its own
// code after it, also where that code is not the engine's: the box says what the script's lines
// say.
TEST(BackupCallbackCode, AnErrorToldByItsOwnTextGivesItsOwnCode) {
  const CallbackOfOperation made(&Make<Stelvarin::Backup>);
  made.callback->ReportError({.disk = 1, .error = make_error(FileError::kDamaged)});
  ASSERT_EQ(made.messenger->requests.size(), 1u);
  EXPECT_EQ(made.messenger->requests[0].message, String(u"Файл поврежден. (0x4000D)"));
  EXPECT_TRUE(made.messenger->requests[0].details.isEmpty());
}

// A restore whose caller words each failure itself, as the window's restore wizard does.
class RestoreToldByItsCaller : public Stelvarin::Restore {
 public:
  using Restore::Restore;
  bool CallerTellsFailures() override { return true; }
};

struct DamageCase {
  const char* operation;
  AutoRef<Stelvarin::ArchiveOperation> (*make)(const AutoRef<FakeMessenger>&);
  size_t questions;
  bool cancels;  // with Cancel to each question
};

class DamageThatMayBeGoneOver : public testing::TestWithParam<DamageCase> {};

// A damaged file system that the work may go on over is asked about once: by the operation's
// callback, unless its caller tells failures itself and so asks about it in its own words.
TEST_P(DamageThatMayBeGoneOver, IsAskedAboutOnce) {
  const DamageCase& c = GetParam();
  const CallbackOfOperation made(c.make);
  const AutoRef<FakeMessenger>& messenger = made.messenger;
  made.callback->ReportError({.disk = 1,
                              .partition = 2,
                              .error = resizer::MakeError(resizer::ErrorCode::kFatCorrupted),
                              .goes_on = true});
  ASSERT_EQ(messenger->requests.size(), c.questions);
  if (c.questions != 0) {
    // The question is named by its own number; its face names the partition and the file
    // system's error with its code once, as the commit's line does.
    const Processor::MessageRequest& asked = messenger->requests[0];
    EXPECT_EQ(asked.code, ToNumber(Stelvarin::ArchiveMessage::kSectorBySector));
    EXPECT_EQ(asked.message,
              String(u"Ошибка на разделе: \"0-0\". Код ошибки: FAT поврежден (0x7000B)"));
    EXPECT_THAT(asked.details.ToUtf8(), testing::HasSubstr("только в посекторном режиме"));
    EXPECT_THAT(asked.details.ToUtf8(), testing::Not(testing::HasSubstr("0x")));
  }
  EXPECT_EQ(made.commit->IsCancelled(), c.cancels);
  // A cancel reaches the engine, which keeps it for every commit after.
  da_api_set(DaId::cancel_flag, false);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, DamageThatMayBeGoneOver,
    testing::Values(DamageCase{"Backup", &Make<Stelvarin::Backup>, 1, true},
                    DamageCase{"RestoreToldByItsCaller", &Make<RestoreToldByItsCaller>, 0, false}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.operation; });

}  // namespace
