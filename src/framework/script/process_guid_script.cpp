/*
 * Stores the value of the pair named kAttribute as the process GUID and passes over pairs of any
 * other name.
 */
#include "framework/script/process_guid_script.h"

#include "framework/text/process_guid.h"

namespace Processor {

ScriptResult PairProcessGUID::ProcessPair(const CvXMLParser::tag& /*element*/,
                                          std::string_view name, const String& value) {
  if (name != kAttribute) return ScriptResult::kPassed;
  SetProcessGuid(value);
  return ScriptResult::kTaken;
}

}  // namespace Processor
