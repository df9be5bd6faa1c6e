// Volumes of a split archive that the reader cannot open or read are asked for in a message box:
// Retry tries the volume again, Cancel stops the work with the error 0x4000F and raises the
// application's cancel, which stops the running disk work.
//
//   ImageArchiveOpener opener(app);
//   if (opener.open(folder, u"archive.svb") && opener.needsPassword()) opener.setPassword(text);
//   ...opener.computer() is the engine's computer of the archive's disks...
//
// The question is asked on the thread that reads, under the display lock, and waits there for the
// answer; it never throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "gui/base/string.h"
#include "imaging/image/image_reader.h"
#include "imaging/media/media_callback.h"

class QuillonApp;
class i_dir;

class QuillonArchiveCallBack : public backupmedia::MultiFileArchiveCallBack {
 public:
  explicit QuillonArchiveCallBack(QuillonApp* app) : app_(app) {}

  // `volume` counts from 1; no error: read it again.
  ErrorRef RequestVolume(uint32_t volume, const ErrorRef& reason) override;
  // The user's text of an error.
  static UiString errorText(const ErrorRef& error);
  // The box's markup and icon for an error of this volume.
  static UiString questionText(uint32_t volume, const ErrorRef& reason, uint32_t& style);

 private:
  ErrorRef ask(uint32_t volume, const ErrorRef& reason);

  QuillonApp* app_;
};

class ImageArchiveOpener {
 public:
  explicit ImageArchiveOpener(QuillonApp* app) : app_(app) {}
  ~ImageArchiveOpener() { close(); }
  ImageArchiveOpener(const ImageArchiveOpener&) = delete;
  ImageArchiveOpener& operator=(const ImageArchiveOpener&) = delete;

  // False when it is no archive or cannot be read. Without a password the archive's disks are
  // opened as a computer at once; with one, needsPassword is true and setPassword comes next.
  bool open(i_dir& directory, std::u16string_view name);
  // The whole UTF-8 text goes to the reader. False while there is nothing waiting for a password,
  // or when it is wrong, which may be tried again.
  bool setPassword(const UiString& password);
  // The archive's disks as a computer of the engine, which takes the reader over.
  bool openComputer();
  void close();

  uint32_t computer() const { return computer_; }
  bool needsPassword() const { return needs_password_; }
  BackupImageReader* reader() const { return reader_.get(); }

 private:
  QuillonApp* app_;
  uint32_t computer_ = 0;
  bool needs_password_ = false;
  std::unique_ptr<BackupImageReader> reader_;
};
