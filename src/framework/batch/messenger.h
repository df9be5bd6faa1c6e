// How code without a user interface of its own shows a message or asks a question. Code that holds
// no messenger proceeds without asking.

#pragma once

#include <cstdint>

#include "framework/object/interface.h"
#include "runtime/base/error.h"
#include "runtime/base/flags.h"
#include "runtime/base/string.h"

namespace Processor {

// One icon, any options and buttons, and at most one default. An answer is one button, or kNone.
enum class MessageFlags : uint32_t {
  kNone = 0,

  kIconError = 1,
  kIconInformation = 2,
  kIconQuestion = 3,
  kIconWarning = 4,
  kIconMask = 0x7,

  kOfferDontShow = 0x8,  // once the user has chosen so for this code, the answer is kOk unasked
  kTrace = 0x10,         // the presenting side calls TraceRequest

  kOk = 0x20,
  kYes = 0x40,
  kNo = 0x80,
  kReboot = 0x100,
  kRetry = 0x200,
  kSkip = 0x400,
  kSkipAll = 0x800,
  kExtra1 = 0x1000,  // labelled with the request's button_text
  kExtra2 = 0x2000,
  kExtra3 = 0x4000,
  kExtra4 = 0x8000,
  kExit = 0x10000,
  kCancel = 0x20000,

  // Counted among the buttons present, in the order of kButtonOrder. The first is the default
  // unless one of these is given.
  kDefaultSecond = 0x100000,
  kDefaultThird = 0x200000,
  kDefaultFourth = 0x300000,
  kDefaultMask = 0x300000,

  // The user passed over what brought the question at a question before, whose answer stands for
  // it: a side that shows boxes may answer kSkip unshown. One that says each question as a line
  // says it as ever.
  kCauseSkipped = 0x400000,
};
STELVARIN_FLAGS(MessageFlags);

inline constexpr MessageFlags kButtonOrder[] = {
    MessageFlags::kOk,     MessageFlags::kYes,    MessageFlags::kExit,    MessageFlags::kReboot,
    MessageFlags::kRetry,  MessageFlags::kSkip,   MessageFlags::kSkipAll, MessageFlags::kNo,
    MessageFlags::kCancel, MessageFlags::kExtra1, MessageFlags::kExtra2,  MessageFlags::kExtra3,
    MessageFlags::kExtra4};

struct MessageRequest {
  uint32_t id = 0;    // by which Close finds the open box
  uint32_t code = 0;  // in the form of an error code; names the message in traces and settings
  String message;
  String details;  // may hold rich-text markup
  MessageFlags flags = MessageFlags::kNone;
  String caption;
  String button_text;
};

class Messenger : public Iface<Messenger, 0xA058BE10> {
 public:
  // Waits for the user. Answers the chosen button, or kNone if the box was closed without one.
  virtual MessageFlags Ask(const MessageRequest& request) = 0;

  virtual void TraceRequest(const MessageRequest& request);
  virtual void TraceAnswer(const MessageRequest& request, MessageFlags answer);

  // These dismiss open boxes, from any thread.
  virtual void Close(uint32_t id) = 0;
  virtual void CloseAll() = 0;
};

// With its accelerator mark; empty for anything but one standard button.
String ButtonLabel(MessageFlags button);

// kNone if fewer buttons are present than the flags count on.
MessageFlags DefaultButton(MessageFlags flags);

enum class ButtonsTextOptions : uint32_t {
  kNone = 0,
  kStripAccelerators = 0x1,
  kCapitalizeAccelerators = 0x2,  // with the first: only the accelerators are upper-case
  kMarkDefault = 0x4,
};
STELVARIN_FLAGS(ButtonsTextOptions);

// The buttons as one line, such as "оК/Отмена".
String ButtonsText(MessageFlags flags, ButtonsTextOptions options);

// The request as one text for the trace.
String FormatMessageText(const MessageRequest& request);

// What the user is shown of an error; answers the code of the record described. `advice` stays as
// it is if the error has none.
uint32_t ErrorTexts(const ErrorRef& error, String& message, String& advice);

}  // namespace Processor
