// What a script says of a window's question: without the buttons and media that it has not.
#include <gtest/gtest.h>

#include "framework/text/format_message.h"
#include "operations/backup/product_operation.h"
#include "texts/backup.h"
#include "texts/file_backup.h"
#include "texts/file_errors.h"
#include "texts/imaging_errors.h"

namespace {

using Processor::format_message;
using Processor::String;

TEST(WindowAdvice, LeavesOutTheSentencesAboutButtonsAndMediaAndKeepsTheRest) {
  struct Case {
    String details;
    std::string kept;
  };
  const Case kCases[] = {
      {String(texts::backup::kRetryOrCancel), ""},
      {format_message(texts::backup::kRetryWithVolume, uint32_t{3}), ""},
      {String(texts::backup::kInsertLastVolumeAdvice), ""},
      {format_message(texts::backup::kBadMediumAdvice, uint32_t{3}),
       "Возможная причина - плохое качество носителя."},
      {String(texts::backup::kDriveNotReadyAdvice), "Устройство пусто или не готово."},
      // The sentence before the advice keeps the dots of the name in it.
      {format_message(texts::file_backup::kPermissionsAdvice, String(u"D:\\a. b.txt")),
       "У вас нет прав на изменение разрешений файла или папки \"D:\\a. b.txt\"."},
      {String(u"Диск полон. (0x40004)"), "Диск полон. (0x40004)"},
      {String(u"Том архива a2.svb не найден. ")
           .append(format_message(texts::backup::kInsertNumberedVolume, uint32_t{2})),
       "Том архива a2.svb не найден."},
      {String(texts::backup::kInsertLastVolume), ""},
      // Only a sentence that begins so asks for a medium.
      {String(u"Файл «Вставьте меня» не найден."), "Файл «Вставьте меня» не найден."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.details.ToUtf8());
    EXPECT_EQ(Stelvarin::WithoutWindowAdvice(c.details).ToUtf8(), c.kept);
  }
}

// The window's words of a file or partitions chosen in it, or of a name to choose, become a
// script's; what stands around them stays.
TEST(WindowAdvice, PutsTheWindowsWordsAsAScriptHasThem) {
  const struct {
    String text;
    std::string shown;
  } cases[] = {
      {String(u"Не удалось открыть файл C:\\a.svb для чтения: 0x40011 (")
           .append(String(texts::kFileErrorNotFound))
           .append(u")."),
       "Не удалось открыть файл C:\\a.svb для чтения: 0x40011 (Такого файла нет.)."},
      {format_message(texts::backup::kPartitionErrorDetails, String(u"сбой чтения")),
       "Раздел из сценария содержит ошибку: сбой чтения. "},
      {String(texts::kErrorNoRoomBesideOldArchive).append(u" (0x40004)"),
       "На диске не хватает свободного места, чтобы записать новый архив рядом со старым архивом с "
       "тем же именем, который заменяется только после успешного завершения записи. Старый архив "
       "сохранен без изменений. Освободите место на диске либо задайте в сценарии (элемент file) "
       "другое "
       "имя или расположение архива (0x40004)"},
      {String(u"Диск полон. (0x40004)"), "Диск полон. (0x40004)"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(Stelvarin::InScriptWords(text).ToUtf8(), shown);
  }
}

}  // namespace
