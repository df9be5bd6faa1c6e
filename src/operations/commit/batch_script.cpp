/*
 * Moves an engine journal between a batch and a script: ProcessPair hands the element's text to
 * the batch, and Unparse asks the batch for its journal and writes it under the same element name.
 */
#include "operations/commit/batch_script.h"

#include "framework/script/xml_script.h"
#include "framework/text/trace.h"
#include "operations/commit/traces.h"
#include "runtime/base/unit_text.h"

namespace DaProcessor {
namespace {

constexpr char kElementName[] = "raw_batch";

constexpr Processor::ElementRule kRules[] = {
    {kElementName, "", "", Processor::TextRule::kRead},
};

}  // namespace

std::span<const Processor::ElementRule> DaBatchScript::Rules() { return kRules; }

Processor::ScriptResult DaBatchScript::ProcessPair(const CvXMLParser::tag& element,
                                                   std::string_view name, const String& value) {
  if (element.name() != kElementName) return Processor::ScriptResult::kPassed;
  // An attribute, or the empty text behind a child, must not take the journal's place.
  if (name.empty() && !value.isEmpty()) batch_.SetBatchText(narrow_string(value.View()));
  // Attributes and empty text are taken too, though they store nothing: an attribute of this
  // element leaves the batch as it was.
  return Processor::ScriptResult::kTaken;
}

bool DaBatchScript::Unparse(Processor::XMLScript& writer) {
  const std::optional<std::string> journal = batch_.GetBatchText();
  // Tests for an absent journal, not an empty one, which is still written. Returning here leaves
  // the writer untouched, with no half-written element.
  if (!journal) {
    Processor::trace_format(Processor::kTraceDebug, kTraceBatch, kTraceJournalNotWritten,
                            "Failed to unparse DA-API batch");
    return false;
  }
  Processor::ScopedElement(writer, kElementName).SetText(String(std::string_view(*journal)));
  return true;
}

}  // namespace DaProcessor
