/*
 * Turns a worker's question into a message box and the box's result back into an answer. Ask fills
 * a MessageBoxRequest, returns early if a remembered choice covers the question, and otherwise
 * runs the box inside callLocked, listed in boxes_ while it is open. Close and CloseAll just queue
 * a message to the Core, whose handlers find the boxes in boxes_ and end them with 0, which the
 * waiting Ask turns into kNone.
 */
#include "gui/dialogs/messenger.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "gui/application/application.h"
#include "gui/application/variant_ptr.h"
#include "gui/base/settings.h"
#include "gui/dialogs/message_box.h"
#include "runtime/base/scope_exit.h"
#include "texts/dialogs.h"

namespace {

using Processor::MessageFlags;

constexpr char16_t kDontShowSection[] = u"DontShow";

struct AnswerBit {
  MessageFlags answer;
  uint32_t button;
};

// Read in both directions: cvButtonsOf turns offered answers into buttons, cvAnswerOf turns the
// pressed button back. An answer without a row here could be neither offered nor returned.
constexpr AnswerBit kAnswers[] = {
    {MessageFlags::kOk, MessageBoxRequest::kOk},
    {MessageFlags::kYes, MessageBoxRequest::kYes},
    {MessageFlags::kNo, MessageBoxRequest::kNo},
    {MessageFlags::kReboot, MessageBoxRequest::kReboot},
    {MessageFlags::kRetry, MessageBoxRequest::kRetry},
    {MessageFlags::kSkip, MessageBoxRequest::kSkip},
    {MessageFlags::kSkipAll, MessageBoxRequest::kSkipAll},
    {MessageFlags::kExtra1, MessageBoxRequest::kCustom1},
    {MessageFlags::kExtra2, MessageBoxRequest::kCustom2},
    {MessageFlags::kExtra3, MessageBoxRequest::kCustom3},
    {MessageFlags::kExtra4, MessageBoxRequest::kCustom4},
    {MessageFlags::kExit, MessageBoxRequest::kExit},
    {MessageFlags::kCancel, MessageBoxRequest::kCancel},
};

// A line that an error's full form adds below its text, "    Tag = 0x1F" or "    path = ...": it
// tells the developers where and with what the error was made, and the user nothing.
bool isErrorDetailLine(std::u16string_view line) {
  constexpr std::u16string_view kIndent = u"    ";
  if (!line.starts_with(kIndent)) return false;
  line.remove_prefix(kIndent.size());
  // The name must be non-empty and made of ASCII letters, digits and underscores. "    Tag = 0x1F"
  // gives name_end 3 and is a detail line; "    the size = 5" has a space in its name and stays
  // visible.
  const size_t name_end = line.find(u" = ");
  if (name_end == 0 || name_end == std::u16string_view::npos) return false;
  return std::ranges::all_of(line.substr(0, name_end), [](char16_t unit) {
    return unit == u'_' || (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') ||
           (unit >= u'A' && unit <= u'Z');
  });
}

// The details as the user reads them: an error's lines with their codes, without its detail lines.
Processor::String detailsForTheUser(const Processor::String& details) {
  std::u16string kept;
  std::u16string_view rest = details.View();
  while (!rest.empty()) {
    // The last line may have no newline: find then gives npos, which is cut to the remaining
    // length, and the matching min below keeps remove_prefix within the view.
    const size_t end = std::min(rest.find(u'\n'), rest.size());
    const std::u16string_view line = rest.substr(0, end);
    if (!isErrorDetailLine(line)) {
      // The newline goes before a kept line, not after it, so dropped lines leave no gaps: "A\n
      // Tag = 0x1F\nB" becomes "A\nB". Blank lines at the start vanish too.
      if (!kept.empty()) kept += u'\n';
      kept += line;
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return Processor::String(kept);
}

}  // namespace

UiString composeMessageText(const UiString& text, const UiString& details,
                            bool details_are_markup) {
  const Processor::String literal_text = Processor::MarkupLiteral(text.unicode());
  // The tag is added after the text is escaped; escaping the joined string would show the tag as
  // text.
  UiString body =
      details.empty() ? UiString(literal_text) : UiString(u"<bold>") + UiString(literal_text);
  const UiString literal_details =
      details_are_markup ? details : UiString(Processor::MarkupLiteral(details.unicode()));
  return formatMessage(
      UiString(texts::kComposedMessage),
      {VariantPtr(body), VariantPtr(!details.empty()), VariantPtr(literal_details)});
}

MessageFlags cvAnswerOf(intptr_t result) {
  // The tick is removed first, as the comparison below is for equality: 0x2001 becomes 0x1 and
  // gives kOk. A result of 0, from a box ended from outside, matches no row.
  const uint32_t bits = uint32_t(result) & ~uint32_t(MessageBoxRequest::kDontShowTicked);
  for (const AnswerBit& entry : kAnswers) {
    if (bits == entry.button) return entry.answer;
  }
  return MessageFlags::kNone;
}

uint32_t cvButtonsOf(MessageFlags flags) {
  uint32_t buttons = 0;
  for (const AnswerBit& entry : kAnswers) {
    if ((flags & entry.answer) != MessageFlags::kNone) buttons |= entry.button;
  }
  // The default index moves from bit 20 of the flags to bit 28 of the buttons: a default field of
  // 0x100000 is index 1 and comes out as 0x10000000.
  const uint32_t index = (uint32_t(flags & MessageFlags::kDefaultMask)) >> 20;
  return buttons | MessageBoxRequest::defaultIndex(int(index));
}

// ---- The core.

UI_DEFINE_CLASS(CvMessenger::Core, UiId,
                on<&CvMessenger::Core::onClose>(SEL_CHORE, CvMessenger::Core::ID_CLOSE),
                on<&CvMessenger::Core::onCloseAll>(SEL_CHORE, CvMessenger::Core::ID_CLOSE_ALL));

CvMessenger::Core::Core(UiCorvaneApp* app, CvMessenger* messenger)
    : UiId(app), messenger_(messenger) {}

UiResult CvMessenger::Core::onClose(const UiMessage& message) {
  const auto id = uint32_t(message.integer());
  // Questions may share an id, so the whole range is ended. The entries stay in the map here; the
  // Ask that added each one erases it.
  const auto [first, last] = messenger_->boxes_.equal_range(id);
  for (auto box = first; box != last; ++box) getApp()->stopModalFor(box->second, 0);
  return 1;
}

UiResult CvMessenger::Core::onCloseAll() {
  for (const auto& [id, box] : messenger_->boxes_) getApp()->stopModalFor(box, 0);
  return 1;
}

// ---- The messenger.

CvMessenger::CvMessenger(UiCorvaneApp* app, UiWindow* owner)
    : app_(app), owner_(owner), core_(std::make_unique<Core>(app, this)) {}

CvMessenger::~CvMessenger() {
  // Members are destroyed after this body, so core_ still exists while its queued calls are
  // cancelled. If the application is gone, app_ must not be touched.
  if (attached()) app_->cancelAsync(core_.get(), 0);
}

// A messenger that outlives its application asks nothing and closes nothing.
bool CvMessenger::attached() const { return app_ && UiCorvaneApp::instance() == app_; }

CvMessageBoxImpl* CvMessenger::openBox(uint32_t id) const {
  // If several open boxes share the id, find may return any one of them.
  const auto found = boxes_.find(id);
  return found == boxes_.end() ? nullptr : found->second;
}

MessageFlags CvMessenger::Ask(const Processor::MessageRequest& question) {
  if ((question.flags & MessageFlags::kTrace) != MessageFlags::kNone) TraceRequest(question);
  MessageBoxRequest request;
  request.owner = owner_;
  request.title = UiString(question.caption);
  const uint32_t kind = uint32_t(question.flags & MessageFlags::kIconMask);
  // Types 0 to 4 have the same numbers in the box's flags; a higher value falls back to no icon
  // type.
  request.flags = kind <= 4 ? kind : 0;
  if ((question.flags & MessageFlags::kOfferDontShow) != MessageFlags::kNone) {
    request.flags |= MessageBoxRequest::kOfferDontShow;
  }
  // The key is built from the code alone, so questions with the same code share one remembered
  // choice, whatever their text.
  request.key = UiString(Processor::format_message(u"{0,number,hex}", question.code));
  request.text =
      composeMessageText(UiString(question.message), UiString(detailsForTheUser(question.details)));
  request.buttons = cvButtonsOf(question.flags);
  request.custom_labels = UiString(question.button_text);

  if (!attached()) return MessageFlags::kNone;
  UiRegistry* registry = app_->getRegistry();
  // A stored 1 answers as if OK had been pressed, without a box. This applies just to questions
  // that offer the check box, even if the key was stored earlier.
  if ((request.flags & MessageBoxRequest::kOfferDontShow) && !request.key.empty() && registry &&
      registry->readIntEntry(kDontShowSection, request.key, 0) == 1) {
    return MessageFlags::kOk;
  }
  const intptr_t result = app_->callLocked([&]() -> intptr_t {
    if (!request.owner) request.owner = app_->getActiveWindow(true);
    const std::unique_ptr<CvMessageBoxImpl> box = CvMessageBox::makeBox(request);
    // The guard erases by iterator, so another box with the same id keeps its entry. It is
    // declared after the box and so runs before the box is destroyed, also on an exception, and
    // boxes_ holds no dangling pointer.
    const auto entry = boxes_.emplace(question.id, box.get());
    const ScopeExit forget([&] { boxes_.erase(entry); });
    const intptr_t answer = box->execute(PLACEMENT_OWNER);
    // A tick counts only together with OK: 0x2001 is stored, while 0x2004, Yes with the tick, is
    // not.
    if ((answer & MessageBoxRequest::kDontShowTicked) && (answer & MessageBoxRequest::kOk) &&
        !request.key.empty() && registry) {
      registry->writeIntEntry(kDontShowSection, request.key, 1);
    }
    return answer;
  });
  return cvAnswerOf(result);
}

void CvMessenger::Close(uint32_t id) {
  // The id travels as the message's data and is read back in onClose. The lookup happens when the
  // call is handled, so a box already gone by then is simply not found.
  if (attached()) app_->executeAsync(core_.get(), Core::ID_CLOSE, nullptr, uiToData(id));
}

void CvMessenger::CloseAll() {
  if (attached()) app_->executeAsync(core_.get(), Core::ID_CLOSE_ALL);
}
