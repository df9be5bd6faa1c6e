#include "gui/application/command_processor.h"

CvProcessorOperation::CvProcessorOperation(UiMessageId id, CvProcessor* processor) : id_(id) {
  if (processor) processor->addOperation(this);
}

UiResult CvProcessorOperation::enableSender(UiObject* sender, bool enabled) {
  return sender ? sender->handle(nullptr, uiSelector(SEL_COMMAND, enabled ? ID_ENABLE : ID_DISABLE))
                : 0;
}

UI_DEFINE_CLASS(CvProcessor, UiId,
                on<&CvProcessor::onUpdate>(SEL_UPDATE, CvProcessor::kFirstId, CvProcessor::kLastId),
                on<&CvProcessor::onCommand>(SEL_COMMAND, CvProcessor::kFirstId,
                                            CvProcessor::kLastId));

CvProcessor::CvProcessor(UiApp* app, UiObject* target, UiMessageId message)
    : UiId(app), target_(target), message_(message) {}

CvProcessor::~CvProcessor() {
  for (const auto& [id, operation] : operations_) delete operation;
}

void CvProcessor::addOperation(CvProcessorOperation* operation) {
  operation->processor_ = this;
  CvProcessorOperation*& slot = operations_[operation->getId()];
  if (slot != operation) delete slot;
  slot = operation;
}

bool CvProcessor::hasOperation(UiMessageId id) const {
  const auto found = operations_.find(id);
  return found != operations_.end() && found->second;
}

UiResult CvProcessor::updateCommand(UiMessageId id, UiObject* sender, void* data) {
  if (target_ && target_->handle(this, uiSelector(SEL_UPDATE, message_), uiToData(id))) return 1;
  if (const auto found = operations_.find(id); found != operations_.end() && found->second) {
    return found->second->update(sender, data);
  }
  return sender ? sender->handle(nullptr, uiSelector(SEL_COMMAND, ID_DISABLE), data) : 0;
}

UiResult CvProcessor::doCommand(UiMessageId id, void* data) {
  if (target_ && target_->handle(this, uiSelector(SEL_COMMAND, message_), uiToData(id))) return 1;
  if (const auto found = operations_.find(id); found != operations_.end() && found->second) {
    return executeOperation(*found->second, data);
  }
  return 0;
}

UiResult CvProcessor::executeOperation(CvProcessorOperation& operation, void* data) {
  return operation.execute(data);
}

UiResult CvProcessor::onUpdate(const UiMessage& message) {
  return updateCommand(message.id(), message.sender, message.data);
}

UiResult CvProcessor::onCommand(const UiMessage& message) {
  return doCommand(message.id(), message.data);
}
