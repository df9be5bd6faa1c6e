#include "gui/help/help_window.h"

#include <algorithm>

#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "gui/application/keyboard_indicator.h"
#include "gui/base/keys.h"
#include "gui/dialogs/message_box.h"
#include "gui/help/help_browser.h"
#include "gui/help/help_processor.h"
#include "gui/help/help_view.h"
#include "gui/toolkit/app.h"
#include "pictures/help.h"
#include "runtime/base/memory_file.h"
#include "runtime/resource/resource.h"
#include "runtime/xml/document.h"
#include "texts/help.h"

namespace {

constexpr uint32_t kDecorations = 0xFE0000;
constexpr int kDefaultWidth = 820;
constexpr int kDefaultHeight = 580;

// The one help window of the process, and the file it was made for. GUI thread only.
CvXMLHelp* help_window = nullptr;
UiString help_file;

void showError(UiWindow* owner, const UiString& text) {
  MessageBoxRequest::show(owner, MessageBoxRequest::kError, text);
}

UiString literal(const UiString& text) {
  return UiString(Processor::MarkupLiteral(text.unicode()));
}

}  // namespace

UI_DEFINE_CLASS(CvXMLHelp, UiTopWindow, on<&CvXMLHelp::onCmdLink>(SEL_COMMAND, 62));

CvXMLHelp::CvXMLHelp(UiWindow* owner, const UiString& file_name, const void* data, size_t size)
    : UiTopWindow(owner, UiString(texts::kHelpTitle),
                  owner->getApp()->getIconFromData(pictures::help::kWindow32),
                  owner->getApp()->getIconFromData(pictures::help::kWindow16), kDecorations),
      file_name_(file_name) {
  if (data && size) {
    source_ = NewMemoryFile(ConstByteSpan(static_cast<const uint8_t*>(data), size));
  }
  setName(u"HELPWINDOW_MAIN");
}

CvXMLHelp::~CvXMLHelp() {
  if (help_window == this) help_window = nullptr;
}

CvXMLHelp* CvXMLHelp::current() { return help_window; }

int CvXMLHelp::getWidthForHeight(int) { return kWidthForHeight; }

int CvXMLHelp::getDefaultWidth() { return kDefaultWidth; }

int CvXMLHelp::getDefaultHeight(int) { return kDefaultHeight; }

int CvXMLHelp::getMinHeight() const {
  return room_height_ > 0 ? std::min(kMinimumHeight, room_height_) : kMinimumHeight;
}

// The keyboard indicator stands over every window in the screen's bottom right corner. A help
// window centred on a screen too small for its default size would reach under it with the corner
// of its page, the scroll bar's down arrow; so there it gives up as much of its height as keeps
// its frame clear of the indicator, and of its width as keeps it on the screen. Its least height
// gives way too: on the smallest screen it would hold the frame's foot off the screen.
void CvXMLHelp::fitBesideIndicator() {
  const UiComposite* root = getApp()->getRootWindow();
  const UiRectangle content{0, 0, getWidth(), getHeight()};
  const UiRectangle frame = toFrameRect(content);
  const CvKeyboardIndicator* indicator = CvKeyboardIndicator::shownOn(getApp());
  const int corner = indicator ? indicator->getHeight() : 0;
  const int widest = root->getWidth() - (frame.w - content.w);
  room_height_ = std::max(root->getHeight() - 2 * corner - (frame.h - content.h), 1);
  resize(std::min(content.w, widest), std::min(content.h, room_height_));
}

bool CvXMLHelp::loadDocument() {
  tried_ = true;
  if (!source_) source_ = OpenResource(file_name_.toUtf8());
  if (!source_) {
    showError(this, UiString(Processor::format_message(Processor::String(texts::kHelpFileNotFound),
                                                       literal(file_name_).unicode())));
    return false;
  }
  std::unique_ptr<CvXMLParser::tag> root;
  XmlPosition position;
  if (!load_xml_document(root, *source_, &position) || !root) {
    showError(this,
              UiString(Processor::format_message(
                  Processor::String(texts::kHelpFileUnreadable), literal(file_name_).unicode(),
                  Processor::String(std::to_string(position.line)),
                  Processor::String(std::to_string(position.column)))));
    return false;
  }
  document_ = std::move(root);
  view_ = new CvHelpView(this, document_, 0xC00);
  // Home, wherever the focus is, goes to the root topic as the Home button does.
  if (UiAccelTable* keys = getAccelTable()) {
    keys->addAccelerator(uiHotKey(KC_HOME), &view_->processor(),
                         uiSelector(SEL_COMMAND, CvHelpProcessor::ID_HOME));
  }
  return true;
}

bool CvXMLHelp::open(uint32_t context) {
  if (!tried_ && !loadDocument()) return false;
  if (view_ && view_->showContext(context)) return true;
  showError(this, UiString(Processor::format_message(Processor::String(texts::kHelpTopicNotFound),
                                                     Processor::String(std::to_string(context)))));
  return false;
}

bool cvShowHelp(UiCorvaneApp& app, const HelpRequest& request) {
  if (help_window && (request.file.empty() || request.data || !(request.file == help_file))) {
    help_window->destroy();
    delete help_window;
  }
  if (!help_window) {
    help_file = request.file;
    help_window = new CvXMLHelp(app.getRootWindow(), request.file, request.data, request.size);
  }
  CvXMLHelp* window = help_window;
  if (!window->open(request.context)) {
    // A window that could not read its document is not kept: the next request reads it again.
    if (help_window == window && !window->view()) {
      window->destroy();
      delete window;
    }
    return false;
  }
  if (!window->isCreated()) {
    // Its frame is made around the size it has then.
    CvMessageBox::sizeToContent(*window);
    window->create();
    window->fitBesideIndicator();
  }
  window->show(PLACEMENT_SCREEN);
  window->raise();
  return true;
}

void cvInstallHelp(UiCorvaneApp& app) {
  app.setHelpHandler(UiString::fromUtf8(CvHelpBrowser::kDefaultDocument),
                     [&app](const HelpRequest& request) { return cvShowHelp(app, request); });
}
