// What a script says of a window's question: without the buttons and media that it has not.
#include <gtest/gtest.h>

#include "framework/text/format_message.h"
#include "operations/backup/product_operation.h"
#include "texts/backup.h"
#include "texts/file_backup.h"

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

}  // namespace
