#include "installed/drivers/gina_batch_script.h"

namespace ZazedadOzudedur {
namespace {

using CvXMLParser::tag;
using Processor::AutoRef;
using Processor::ScriptResult;

constexpr const char* kStatementName = "batch";
// Batches are built by this program, but a statement must never hold itself without end.
constexpr int kDeepestStatement = 64;

class ProcessStatementHandler final : public GinaBatchScript::ProcessHandler {
 public:
  explicit ProcessStatementHandler(GinaBatchScript& script) : script_(script) {}

  ScriptResult Process(const tag& element, const std::string& /*name*/) override {
    if (element.child_count() == 0) return ScriptResult::kPassed;
    for (const tag& child : element.children()) {
      if (script_.Process(child) == ScriptResult::kFailed) return ScriptResult::kFailed;
    }
    return ScriptResult::kTaken;
  }

 private:
  GinaBatchScript& script_;
};

class UnparseStatementHandler final : public GinaBatchScript::UnparseHandler {
 public:
  explicit UnparseStatementHandler(GinaBatchScript& script) : script_(script) {}

  ScriptResult Unparse(Processor::XMLScript& writer, Processor::BatchCommand& command,
                       const std::string& /*name*/) override {
    const AutoRef<Processor::BatchStatement> statement =
        Processor::Query<Processor::BatchStatement>(&command);
    if (!statement) return ScriptResult::kPassed;
    const auto commands = statement->CreateIterator();
    if (!commands) return ScriptResult::kFailed;
    return script_.WriteCommands(writer, *commands) ? ScriptResult::kTaken : ScriptResult::kFailed;
  }

 private:
  GinaBatchScript& script_;
};

}  // namespace

GinaBatchScript::GinaBatchScript(AutoRef<Processor::BatchStatement> batch)
    : batch_(std::move(batch)) {
  AddUnparseHandler(std::make_shared<UnparseStatementHandler>(*this), kStatementName);
  AddProcessHandler(std::make_shared<ProcessStatementHandler>(*this), kStatementName);
}

ScriptResult GinaBatchScript::Process(const tag& element) {
  const auto handler = process_handlers_.find(element.name());
  if (handler == process_handlers_.end()) return ScriptResult::kPassed;
  return handler->second->Process(element, handler->first);
}

bool GinaBatchScript::Unparse(Processor::XMLScript& writer) {
  if (!batch_) return false;
  const auto commands = batch_->CreateIterator();
  return commands && WriteCommands(writer, *commands);
}

bool GinaBatchScript::WriteCommands(Processor::XMLScript& writer,
                                    Processor::InterfaceIterator& commands) {
  if (depth_ >= kDeepestStatement) return false;
  ++depth_;
  const bool written = WriteEach(writer, commands);
  --depth_;
  return written;
}

bool GinaBatchScript::WriteEach(Processor::XMLScript& writer,
                                Processor::InterfaceIterator& commands) {
  for (; commands.IsValid(); commands.Next()) {
    const AutoRef<Processor::BatchCommand> command =
        Processor::Query<Processor::BatchCommand>(commands.Current());
    if (!command) continue;
    for (const auto& [name, handler] : unparse_handlers_) {
      const ScriptResult result = handler->Unparse(writer, *command, name);
      if (result == ScriptResult::kFailed) return false;
      if (result == ScriptResult::kTaken) break;
    }
  }
  return true;
}

void GinaBatchScript::AddUnparseHandler(std::shared_ptr<UnparseHandler> handler, std::string name) {
  if (handler) unparse_handlers_.emplace_back(std::move(name), std::move(handler));
}

void GinaBatchScript::AddProcessHandler(std::shared_ptr<ProcessHandler> handler, std::string name) {
  if (handler) process_handlers_[std::move(name)] = std::move(handler);
}

}  // namespace ZazedadOzudedur
