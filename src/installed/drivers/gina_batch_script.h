// The batch that a restored Windows carries out at its first start, as XML: a root element
// "batch" with one element for each command of a batch of operations.
//
//   <batch>
//     <MiniSetup>
//       <storage_list><storage_list_entry drv_dir_path="..." username="..." passwd="..."/>
//       </storage_list>
//       <options search_ms_drivers="true"/>
//     </MiniSetup>
//   </batch>
//
// Nested statements are written at the level of their parent, without an element of their own.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/batch/batch.h"
#include "framework/script/xml_script.h"

namespace ZazedadOzudedur {

class GinaBatchScript : public Processor::Script {
 public:
  class ProcessHandler {
   public:
    virtual ~ProcessHandler() = default;
    virtual Processor::ScriptResult Process(const CvXMLParser::tag& element,
                                            const std::string& name) = 0;
  };
  // kPassed leaves the command to the next handler.
  class UnparseHandler {
   public:
    virtual ~UnparseHandler() = default;
    virtual Processor::ScriptResult Unparse(Processor::XMLScript& writer,
                                            Processor::BatchCommand& command,
                                            const std::string& name) = 0;
  };

  explicit GinaBatchScript(Processor::AutoRef<Processor::BatchStatement> batch);

  // Dispatches by the element's name: kPassed when no handler has it.
  Processor::ScriptResult Process(const CvXMLParser::tag& element) override;
  // Writes every command of the batch into the writer's current element.
  bool Unparse(Processor::XMLScript& writer) override;

  // An earlier handler of the same name stays, and is asked first.
  void AddUnparseHandler(std::shared_ptr<UnparseHandler> handler, std::string name);
  // Replaces the handler of that name.
  void AddProcessHandler(std::shared_ptr<ProcessHandler> handler, std::string name);

  // Offers each command of the list to the handlers in turn; false when one failed.
  bool WriteCommands(Processor::XMLScript& writer, Processor::InterfaceIterator& commands);

 private:
  bool WriteEach(Processor::XMLScript& writer, Processor::InterfaceIterator& commands);

  Processor::AutoRef<Processor::BatchStatement> batch_;
  std::vector<std::pair<std::string, std::shared_ptr<UnparseHandler>>> unparse_handlers_;
  std::map<std::string, std::shared_ptr<ProcessHandler>, std::less<>> process_handlers_;
  int depth_ = 0;
};

// Writes each command that is an operation of interface Op as one element, with what a script of
// class OpScript over the operation writes.
template <class Op, class OpScript>
class GinaUnparseHandler final : public GinaBatchScript::UnparseHandler {
 public:
  Processor::ScriptResult Unparse(Processor::XMLScript& writer, Processor::BatchCommand& command,
                                  const std::string& name) override {
    const Processor::AutoRef<Op> operation = Processor::Query<Op>(&command);
    if (!operation) return Processor::ScriptResult::kPassed;
    OpScript script(operation);
    return writer.WriteChild(name, script) ? Processor::ScriptResult::kTaken
                                           : Processor::ScriptResult::kFailed;
  }
};

}  // namespace ZazedadOzudedur
