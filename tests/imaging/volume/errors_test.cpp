#include "imaging/volume/errors.h"

#include "runtime/base/file_error.h"
#include "support/errors.h"

namespace resizer {
namespace {

using enum ErrorCode;

TEST(ImageErrors, FileErrorsBecomeWhatTheyMeanAndStayAsTheCause) {
  const std::tuple<FileError, ErrorCode, ErrorCode> kCases[] = {
      {FileError::kDiskFull, kWrite, kDiskFull},
      {FileError::kCancelled, kRead, kCanceled},
      {FileError::kDamaged, kRead, kImageCorrupted},
      {FileError::kDamaged, kWrite, kWrite},
      {FileError::kSeek, kRead, kRead},
  };
  for (const auto& [cause, fallback, meaning] : kCases) {
    const ErrorRef error = support::ErrorOf([&] { ThrowFileError(make_error(cause), fallback); });
    EXPECT_TRUE(support::FailedWith(error, meaning));
    EXPECT_TRUE(error.Cause().Is(cause));
  }
  EXPECT_THROW(ThrowFileError(make_error(FileError::kOutOfMemory), kRead), NotEnoughMemory);
  EXPECT_TRUE(CatchErrors([] { throw std::bad_alloc(); }).Is(kNotEnoughMemory));
}

TEST(ImageErrors, StoredCodesComeBackOrAreUnknown) {
  EXPECT_FALSE(ErrorFromCode(0));
  EXPECT_TRUE(ErrorFromCode(0x20).Is(kImageCorrupted));
  for (const uint32_t index : {1, 12, 13, 0x7F, 0xFFFF}) {
    EXPECT_EQ(ErrorFromCode(index).GetText(), u"Internal error: unknown error");
  }
}

// Each code reads as the user's own text wherever it is shown, as the script shows an error chain.
TEST(ImageErrors, CodesCarryTheUsersText) {
  const std::pair<ErrorCode, std::u16string_view> kCases[] = {
      {kRead, u"Ошибка чтения"},
      {kImageCorrupted, u"Архив поврежден"},
      {kGroupDescriptorCorrupted, u"Дескриптор группы блоков поврежден"},
      {kRunlistCorrupted, u"Список отрезков данных файла поврежден"},
      {kRunPastVolume, u"Отрезок данных файла лежит за концом тома"},
  };
  for (const auto& [code, text] : kCases) {
    EXPECT_EQ(MakeError(code).GetText(), text);
    EXPECT_EQ(CatalogueTextOf(MakeError(code)), text);
  }
  EXPECT_EQ(CatalogueTextOf(make_error(FileError::kRead)), nullptr);
}

}  // namespace
}  // namespace resizer
