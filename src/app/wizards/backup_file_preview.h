// The pane beside the file list of the product's wizards that describes an archive file: whether it
// is an archive at all, which volume of a split archive it is, its description, the date of its
// last point and its size, or that a password protects it. For an archive of disks it also draws
// the disks and partitions that the archive holds as a disk map under the text.
//
//   browser->addFileType(cvArchiveFileType(app));   // "*.svb", the archive icon and this pane
//
// The pane reads a file once for each selection: the passes that show the same item again, as the
// file selector sends them, read nothing. Nothing asks the user anything here: a missing volume
// or a password ends the look with what could be read. An archive that the pane opens in the
// engine is closed as soon as its map has been drawn.
//
// Descriptions, file names and the volume's name come from the file and go into the pane's rich
// text only as literal text.
#pragma once

#include <cstdint>
#include <memory>

#include "app/disks/da_graph_view.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_preview.h"

class CvFileBrowserItem;
class CvTextView;

// The disk map of the preview: the engine's values of an archive that is closed again at once do
// not change, so it hears only what changes the view itself.
class CvPreviewDaGraphView : public CvDaGraphView {
  UI_CLASS(CvPreviewDaGraphView);

 public:
  CvPreviewDaGraphView(UiComposite* parent, Processor::AutoRef<CvDaBrowser> browser,
                       uint32_t options)
      : CvDaGraphView(parent, std::move(browser), options) {}
  void processPendingChanges(uint32_t bits) override;

 protected:
  CvPreviewDaGraphView() = default;
};

class CvBackupFilePreview : public CvFileDefaultPreview {
  UI_CLASS(CvBackupFilePreview);

 public:
  enum : uint32_t {
    SHOWS_DISK_MAP = 0x1,
    PASSWORD_LOCKED = 0x2,
  };
  // What the pane found out, added to the flags of the file's item.
  enum : uint32_t {
    ITEM_NOT_ARCHIVE = 0x10000,
    ITEM_DISK_ARCHIVE = 0x20000,
    ITEM_LOCKED = 0x40000,
  };

  CvBackupFilePreview(UiComposite* parent, CvBrowser* browser);
  ~CvBackupFilePreview() override;

  void setItem(const CvBrowserItem* item) override;
  void layout() override;

  uint32_t displayFlags() const { return display_flags_; }
  CvTextView* textView() const { return text_view_; }
  CvPreviewDaGraphView* graphView() const { return graph_view_; }
  UiPacker* lowerPacker() const { return lower_packer_; }
  // The markup that the text view shows.
  const UiString& text() const { return text_; }
  // How many files the pane has looked into since it was made.
  int probeCount() const { return probes_; }

 protected:
  CvBackupFilePreview() = default;

 private:
  void showItem(CvFileBrowserItem& item);
  void showNotAnArchive(CvFileBrowserItem& item);
  void finishArchive(CvFileBrowserItem& item, uint32_t mark);
  // Adds the mark to the item and to the browser's own item of the same file.
  void markItem(CvFileBrowserItem& item, uint32_t mark);
  // Closes the computer that the engine made for the last archive of disks, if it is open.
  void closeArchive();
  // The height of the name and type lines above the description.
  int headerHeight(int width);

  CvTextView* text_view_ = nullptr;
  UiPacker* upper_packer_ = nullptr;
  UiPacker* lower_packer_ = nullptr;
  uint32_t display_flags_ = 0;
  // The file last looked into, whatever it held; forgotten when the pane is handed no item, so
  // that the next look reads the file as it is then.
  UiString probed_name_;
  uint32_t archive_computer_ = 0;
  Processor::AutoRef<CvDaBrowser> da_browser_;
  CvPreviewDaGraphView* graph_view_ = nullptr;
  UiString text_;
  int probes_ = 0;
  bool showing_ = false;
};

CvPreview* cvMakeBackupFilePreview(UiComposite* parent, CvBrowser& browser,
                                   const CvBrowserItem& item);

// The file type of archives in the wizards' file lists: their pattern, their icon in both sizes and
// this pane.
CvFileType cvArchiveFileType(UiApp* app);
