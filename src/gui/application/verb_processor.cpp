/*
 * Carries verbs between widgets, toolkit objects and the framework's processor, in both
 * directions. A widget's message reaches the core with the verb's id; a binding passes it on to
 * its target under the target's own message id, and without one the inner processor runs the
 * verb's handler. A bound verb run through the processor takes the other way: the delegator
 * registered by bind sends it to the core under the display lock, with a null sender. That null
 * sender marks the messages that have already been through the processor, and onCmdVerb relies on
 * it to end the round trip.
 */
#include "gui/application/verb_processor.h"

#include <string>

#include "framework/verb/verb_processor.h"
#include "gui/application/application.h"

namespace {

UiCorvaneApp* corvaneApp(UiApp* app) { return UiCorvaneApp::of(app); }

// Runs on the thread that executes the verb, and so reaches the toolkit under the display lock.
intptr_t underDisplayLock(UiApp* app, const UiCorvaneApp::Call& call) {
  // When no UiCorvaneApp is found for the app, the call runs directly, without the lock.
  UiCorvaneApp* corvane = corvaneApp(app);
  return corvane ? corvane->callLocked(call) : call();
}

// What the framework's processor runs for a verb that is bound to a toolkit object: the message
// goes through the core, which finds the binding.
class CvVerbHandlerDelegator final : public Processor::VerbHandler {
 public:
  CvVerbHandlerDelegator(UiObject* core, UiApp* app, Processor::VerbId id)
      : core_(core), app_(app), id_(id) {}

  int32_t Execute(std::string_view argument) override {
    // The message data is a mutable pointer, so the argument is copied into a string that lives
    // until the command returns.
    std::string text(argument);
    return static_cast<int32_t>(underDisplayLock(app_, [&] { return doExecute(text); }));
  }

  void Update(Processor::VerbControl& control) override {
    underDisplayLock(app_, [&] {
      doUpdate(control);
      return intptr_t{0};
    });
  }

 private:
  // The bound command may open a dialog, which must not show the wait cursor of the caller.
  intptr_t doExecute(std::string& text) {
    // Before the application is initialized the wait cursor is left alone on both sides of the
    // command.
    const bool displayed = app_ && app_->isInitialized();
    const int32_t levels = displayed ? app_->endWaitCursor(WAIT_LEAVE) : 0;
    const intptr_t result = core_->handle(nullptr, uiSelector(SEL_COMMAND, id_), text.data());
    // However many levels were ended, a single one is begun again.
    if (displayed && (levels & 0x3FFFFFFF) > 0) app_->beginWaitCursor(1);
    return result;
  }

  void doUpdate(Processor::VerbControl& control) {
    // A bound target can get updates in two shapes: from a widget with that widget as sender, or
    // from here with a null sender and the data pointing to the VerbControl to set.
    core_->handle(nullptr, uiSelector(SEL_UPDATE, id_), &control);
  }

  UiObject* core_;
  UiApp* app_;
  Processor::VerbId id_;
};

}  // namespace

// ---- The core.

UI_DEFINE_CLASS(CvVerbProcessorCore, UiObject,
                on<&CvVerbProcessorCore::onUpdVerb>(SEL_UPDATE, 1, kLastRoutedId),
                on<&CvVerbProcessorCore::onCmdVerb>(SEL_COMMAND, 1, kLastRoutedId));

CvVerbProcessorCore::CvVerbProcessorCore() : CvVerbProcessorCore(nullptr) {}

CvVerbProcessorCore::CvVerbProcessorCore(UiApp* app)
    : app_(app), processor_(Processor::CreateVerbProcessor()) {}

CvVerbProcessorCore::~CvVerbProcessorCore() = default;

const CvVerbProcessorCore::Binding* CvVerbProcessorCore::findBinding(Processor::VerbId id) const {
  // The pointer leads into the map, so a later setBinding for the same verb changes what it shows.
  const auto found = bindings_.find(id);
  return found == bindings_.end() ? nullptr : &found->second;
}

void CvVerbProcessorCore::setBinding(Processor::VerbId id, const Binding& binding) {
  // The whole entry is replaced, so a direct binding leaves no variable behind from an earlier
  // indirect one, which current() would prefer.
  bindings_[id] = binding;
}

UiResult CvVerbProcessorCore::onUpdVerb(const UiMessage& message) {
  const Processor::VerbId key = message.id();
  if (const Binding* binding = findBinding(key)) {
    UiObject* target = binding->current();
    // An indirect binding whose variable holds null answers 1 without touching the widget, which
    // keeps its state.
    if (!target) return 1;
    return target->handle(message.sender, uiSelector(SEL_UPDATE, binding->message), message.data);
  }
  // The handler would run under the processor's lock, which the GUI thread may hold while it
  // waits for this thread's display lock. So a loop on a worker leaves such widgets alone.
  if (const UiCorvaneApp* app = corvaneApp(app_); app && !app->isGuiThread()) return 1;
  // The handler sets its state on this control, which turns it into messages to the sending
  // widget.
  CvVerbControl control(message.sender);
  processor_->Update(key, control);
  return 1;
}

// Unlike an update, a command whose bound target is null falls through to the processor. For a
// widget's click the delegator then comes back here with a null sender and gets 0, so the verb
// ends as not handled.
UiResult CvVerbProcessorCore::onCmdVerb(const UiMessage& message) {
  const Processor::VerbId key = message.id();
  if (const Binding* binding = findBinding(key)) {
    if (UiObject* target = binding->current()) {
      const UiResult result =
          target->handle(message.sender, uiSelector(SEL_COMMAND, binding->message), message.data);
      // The target's result is reduced to 1 or 0, whatever value it gave.
      return result ? 1 : 0;
    }
  }
  // A null sender means the processor may have sent this itself; executing the verb there again
  // would lead back here without end.
  if (!message.sender) return 0;
  return processor_->Execute(key, std::string_view());
}

// ---- The processor.

CvVerbProcessor::CvVerbProcessor(UiApp* app)
    : app_(app), core_(std::make_unique<CvVerbProcessorCore>(app)) {}

CvVerbProcessor::~CvVerbProcessor() = default;

Processor::InterfaceRef CvVerbProcessor::QueryInterface(Processor::InterfaceId id) {
  return core_->processor().QueryInterface(id);
}

Processor::VerbId CvVerbProcessor::RegisterHandler(
    std::string_view name, std::unique_ptr<Processor::VerbHandler> handler) {
  return core_->processor().RegisterHandler(name, std::move(handler));
}

Processor::VerbId CvVerbProcessor::GetVerbId(std::string_view name) {
  return core_->processor().GetVerbId(name);
}

// Goes straight to the inner processor, so an override of executeCommand sees verbs run by id
// through this class, but not those run by name.
int32_t CvVerbProcessor::Execute(std::string_view name, std::string_view argument) {
  return core_->processor().Execute(name, argument);
}

int32_t CvVerbProcessor::Execute(Processor::VerbId id, std::string_view /*argument*/) {
  return executeCommand(id);
}

void CvVerbProcessor::Update(std::string_view name, Processor::VerbControl& control) {
  core_->processor().Update(name, control);
}

void CvVerbProcessor::Update(Processor::VerbId id, Processor::VerbControl& control) {
  core_->processor().Update(id, control);
}

void CvVerbProcessor::SetForwardTarget(Processor::AutoRef<Processor::VerbProcessor> target) {
  core_->processor().SetForwardTarget(std::move(target));
}

int32_t CvVerbProcessor::executeCommand(Processor::VerbId id) {
  return core_->processor().Execute(id, std::string_view());
}

void CvVerbProcessor::updateCommand(Processor::VerbId id, Processor::VerbControl& control) {
  core_->processor().Update(id, control);
}

// The name's id ties the two halves together: the delegator sends it and the core looks it up. If
// "exit" has id 7, a widget's SEL_COMMAND 7 arrives at the target as SEL_COMMAND with `message`.
// The target is kept as a plain pointer and no method here removes a binding, so it must outlive
// its use or be bound over.
void CvVerbProcessor::bind(std::string_view name, UiObject* target, UiMessageId message) {
  const Processor::VerbId id = GetVerbId(name);
  RegisterHandler(name, std::make_unique<CvVerbHandlerDelegator>(core_.get(), app_, id));
  core_->setBinding(id, {.target = target, .message = message});
}

void CvVerbProcessor::bindIndirect(std::string_view name, UiObject* const* variable,
                                   UiMessageId message) {
  // The address of the variable is stored and read again for each message, so the variable itself
  // must outlive the binding, while its object may change.
  const Processor::VerbId id = GetVerbId(name);
  RegisterHandler(name, std::make_unique<CvVerbHandlerDelegator>(core_.get(), app_, id));
  core_->setBinding(id, {.variable = variable, .message = message});
}

bool CvVerbProcessor::findBinding(Processor::VerbId id, UiObject*& target,
                                  UiMessageId& message) const {
  const CvVerbProcessorCore::Binding* binding = core_->findBinding(id);
  if (!binding) return false;
  target = binding->current();
  message = binding->message;
  return true;
}

// ---- The control.

void CvVerbControl::Enable(bool enabled) {
  // The widget is null when the update came without a sender; the state is then dropped, here and
  // in the methods below.
  if (widget_) widget_->handle(nullptr, uiSelector(SEL_COMMAND, enabled ? ID_ENABLE : ID_DISABLE));
}

void CvVerbControl::Check(bool checked) {
  if (widget_) widget_->handle(nullptr, uiSelector(SEL_COMMAND, checked ? ID_CHECK : ID_UNCHECK));
}

void CvVerbControl::CheckRadio(bool checked) {
  if (widget_) {
    widget_->handle(nullptr, uiSelector(SEL_COMMAND, checked ? ID_CHECKRADIO : ID_UNCHECKRADIO));
  }
}

void CvVerbControl::Show(bool shown) {
  if (widget_) widget_->handle(nullptr, uiSelector(SEL_COMMAND, shown ? ID_SHOW : ID_HIDE));
}
