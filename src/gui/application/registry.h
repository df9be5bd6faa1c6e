// The settings file beside the program: its path with the file name's extension replaced by
// ".ini" (or ".ini" appended when the name has none), in the toolkit's settings text with CR LF.
#pragma once

#include "gui/base/settings.h"

class CvRegistry : public UiRegistry {
  UI_CLASS(CvRegistry);

 public:
  CvRegistry() = default;
  CvRegistry(UiString application, UiString vendor) : UiRegistry(application, vendor) {}

  // Without the file, or with a bad line, it goes on with what it read.
  bool read() override;
  // False when the file cannot be written; the settings stay as they are.
  bool write() override;
  UiString fileName() const override;

  // The settings file of a program at `program_path`.
  static UiString fileNameFor(const UiString& program_path);

 protected:
  std::unique_ptr<UiSettingsFile> openRead(const UiString& path) override;
  std::unique_ptr<UiSettingsFile> openWrite(const UiString& path) override;
  std::optional<std::string> readLine(UiSettingsFile& file, size_t limit) override;
  void writeText(UiSettingsFile& file, std::string_view text) override;
  void writeLineEnd(UiSettingsFile& file) override;
  bool closeFile(UiSettingsFile& file, bool reading) override;
};
