// How the product's operations word a failed write for the user: by what the work was writing.
#include "operations/backup/backup_callback.h"

#include "imaging/volume/errors.h"
#include "operations/commit/commit.h"
#include "script_fixture.h"

namespace {

struct WriteFailure {
  const char* operation;
  AutoRef<Stelvarin::ArchiveOperation> (*make)(const AutoRef<FakeMessenger>&);
  const char16_t* message;
  const char16_t* details;
};

template <class Operation>
AutoRef<Stelvarin::ArchiveOperation> Make(const AutoRef<FakeMessenger>& messenger) {
  return MakeRef<Operation>(messenger);
}

class BackupCallbackWording : public testing::TestWithParam<WriteFailure> {};

TEST_P(BackupCallbackWording, NamesWhatCouldNotBeWritten) {
  const WriteFailure& failure = GetParam();
  const auto messenger = MakeRef<FakeMessenger>();
  const AutoRef<Stelvarin::ArchiveOperation> operation = failure.make(messenger);
  const AutoRef<DaProcessor::Commit> commit = DaProcessor::CreateCommit();
  const auto callback = MakeRef<Stelvarin::BackupCallback>(*commit, *operation);
  callback->ReportError({.disk = 1, .error = resizer::MakeError(resizer::ErrorCode::kWrite)});
  ASSERT_EQ(messenger->requests.size(), 1u);
  EXPECT_EQ(messenger->requests[0].message, String(failure.message));
  EXPECT_EQ(messenger->requests[0].details, String(failure.details));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, BackupCallbackWording,
    testing::Values(
        WriteFailure{"Backup", &Make<Stelvarin::Backup>, u"Не удалось записать данные в архив. ",
                     u"Возможной причиной этого является плохое качество носителя. "},
        WriteFailure{"Restore", &Make<Stelvarin::Restore>,
                     u"Не удалось записать данные на жесткий диск. ",
                     u"Возможной причиной этого является наличие на нем поврежденных секторов."}),
    [](const testing::TestParamInfo<WriteFailure>& info) { return info.param.operation; });

}  // namespace
