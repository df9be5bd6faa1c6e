// Carries an engine journal inside a script, as the text of a <raw_batch> element.
#pragma once

#include "framework/script/script.h"
#include "framework/script/vocabulary.h"
#include "operations/commit/native_batch.h"

namespace DaProcessor {

class DaBatchScript : public Processor::PairProcessor {
 public:
  // The batch outlives the script.
  explicit DaBatchScript(DaNativeBatch& batch) : batch_(batch) {}

  Processor::ScriptResult ProcessPair(const CvXMLParser::tag& element, std::string_view name,
                                      const String& value) override;
  bool Unparse(Processor::XMLScript& writer) override;

  // The rule of <raw_batch>, for the vocabulary of the script that holds this one.
  static std::span<const Processor::ElementRule> Rules();

 private:
  DaNativeBatch& batch_;
};

}  // namespace DaProcessor
