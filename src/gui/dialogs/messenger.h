// How workers ask the user: the framework's Messenger over the message box. A question is shown on
// the asking thread under the display lock; Close and CloseAll reach the open box through the call
// queue from any thread, and its Ask answers kNone.
#pragma once

#include <cstdint>
#include <map>

#include "framework/batch/messenger.h"
#include "gui/base/string.h"
#include "gui/toolkit/resource.h"

class CvMessageBoxImpl;
class UiCorvaneApp;
class UiWindow;

// The body of a message: the text, and the details after a blank line, the text then in bold.
// Text and details are shown as they stand, never as markup, unless the details are the
// catalogue's own markup. A question's code names it in traces and settings, not on its face.
UiString composeMessageText(const UiString& text, const UiString& details,
                            bool details_are_markup = false);

// The answer bit of a box's result, without the ticked mark; kNone for anything else.
Processor::MessageFlags cvAnswerOf(intptr_t result);
// The box's button bits of the offered answers, with the default index in bits 28-31.
uint32_t cvButtonsOf(Processor::MessageFlags flags);

class CvMessenger : public Processor::Implements<Processor::Messenger> {
 public:
  // Receives the cancellations on the thread that runs the loop.
  class Core : public UiId {
    UI_CLASS(Core);

   public:
    enum : UiMessageId { ID_CLOSE = 0, ID_CLOSE_ALL = 1 };
    Core(UiCorvaneApp* app, CvMessenger* messenger);

    // Both answer 1 whether or not a box was open, so that the call leaves the queue.
    UiResult onClose(const UiMessage& message);
    UiResult onCloseAll();

   private:
    Core() = default;
    CvMessenger* messenger_ = nullptr;
  };

  // `owner` null: each box belongs to the application's active window.
  explicit CvMessenger(UiCorvaneApp* app, UiWindow* owner = nullptr);
  ~CvMessenger() override;

  Processor::MessageFlags Ask(const Processor::MessageRequest& request) override;
  void Close(uint32_t id) override;
  void CloseAll() override;

  // The box of a question while it is open; under the display lock.
  CvMessageBoxImpl* openBox(uint32_t id) const;

 private:
  bool attached() const;

  UiCorvaneApp* app_;
  UiWindow* owner_;
  std::unique_ptr<Core> core_;
  std::multimap<uint32_t, CvMessageBoxImpl*> boxes_;  // under the display lock
};
