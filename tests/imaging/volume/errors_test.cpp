#include "imaging/volume/errors.h"

#include "disks/holders/smart_op_disk.h"
#include "framework/text/error_format.h"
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

// Damage that a reading goes on past is named whole by the error that ends it: the first's code
// and cause, each text once, the later ones in small, "и другие" past the bound, and what the
// reading kept besides at the end.
TEST(ImageErrors, FoundDamageNamesAllOfItBounded) {
  FoundDamage damage;
  EXPECT_NO_THROW(damage.ThrowIfAny(u"kept"));
  const ErrorRef cause = make_error(FileError::kRead);
  damage.Add(
      make_error_wtext({kInvalidBlockList}, u"Неверный список блоков: файл '\\a'").CausedBy(cause));
  damage.Add(make_error_wtext({kDirectoryCorrupted}, u"Папка повреждена: папка '\\d'"));
  damage.Add(make_error_wtext({kDirectoryCorrupted}, u"Папка повреждена: папка '\\d'"));
  const ErrorRef two = support::ErrorOf([&] { damage.ThrowIfAny(u"Основной суперблок цел"); });
  EXPECT_TRUE(two.Is(kInvalidBlockList));
  EXPECT_TRUE(two.Cause().Is(FileError::kRead));
  EXPECT_EQ(two.GetText(),
            u"Неверный список блоков: файл '\\a'; папка повреждена: папка "
            u"'\\d'; основной суперблок цел");
  {
    // A word in capitals keeps them where it stands after another.
    FoundDamage tables;
    tables.Add(make_error_wtext({kFatCorrupted}, u"FAT поврежден: файл '\\a'"));
    tables.Add(make_error_wtext({kFatCorrupted}, u"FAT поврежден: файл '\\b'"));
    EXPECT_EQ(support::ErrorOf([&] { tables.ThrowIfAny(); }).GetText(),
              u"FAT поврежден: файл '\\a'; FAT поврежден: файл '\\b'");
  }

  for (int index = 0; index < 30; ++index) {
    damage.Add(make_error_wtext(
        {kInodeCorrupted},
        Processor::String(u"I-node ") + Processor::String::FromUtf8(std::to_string(index))));
  }
  const std::u16string many(support::ErrorOf([&] { damage.ThrowIfAny(); }).GetText().View());
  EXPECT_EQ(std::ranges::count(many, u';'), static_cast<long>(FoundDamage::kMostTold));
  EXPECT_TRUE(many.ends_with(u"; i-node 13; и другие")) << Processor::String(many).ToUtf8();

  // A damage told with what the reading kept besides; any other error goes on as it is.
  const auto kept = [](const ErrorRef& error) {
    return support::ErrorOf([&] {
      try {
        throw Error(error);
      } catch (const Error& caught) {
        ThrowWithKeptDamage(caught, u"Запись 0 MFT прочитана по копии");
      }
    });
  };
  EXPECT_EQ(kept(make_error_wtext({kIndexCorrupted}, u"Индекс поврежден")).GetText(),
            u"Индекс поврежден; запись 0 MFT прочитана по копии");
  EXPECT_EQ(kept(MakeError(kCanceled)).GetText(), MakeError(kCanceled).GetText());
}

// A read that failed on the disk was named with its sector there: named with the folder that it
// cost, it reads as that line alone, also among other damage. Any other cause is still told.
TEST(ImageErrors, AFailedDiskReadNamedWithItsPlaceIsOneLine) {
  const auto found_in = [](const ErrorRef& error) {
    return support::ErrorOf([&] {
      NamingDamage([&] { throw Error(error); }, [] { return Processor::String(u"папка '\\'"); });
    });
  };
  const ErrorRef disk_read = found_in(MakeError(kRead).CausedBy(disks::TransferFailedError()));
  EXPECT_TRUE(disk_read.Cause().Is(disks::DiskError::kTransferFailed));
  EXPECT_EQ(Processor::FormatErrorChain(disk_read), u"Ошибка чтения: папка '\\' (0x70003)");
  FoundDamage damage;
  damage.Add(disk_read);
  damage.Add(make_error_wtext({kDirectoryCorrupted}, u"Папка повреждена: папка '\\d'"));
  EXPECT_EQ(Processor::FormatErrorChain(support::ErrorOf([&] { damage.ThrowIfAny(); })),
            u"Ошибка чтения: папка '\\'; папка повреждена: папка '\\d' (0x70003)");

  const ErrorRef file_read = found_in(MakeError(kRead).CausedBy(make_error(FileError::kRead)));
  EXPECT_NE(Processor::FormatErrorChain(file_read).View().find(u'\n'), std::u16string_view::npos);
}

}  // namespace
}  // namespace resizer
