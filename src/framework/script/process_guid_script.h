// Gives this run the identity that a script's "process_guid" attribute names.
#pragma once

#include "framework/script/script.h"

namespace Processor {

class PairProcessGUID : public PairProcessor {
 public:
  static constexpr std::string_view kAttribute = "process_guid";

  // The text is stored as it stands, whatever its form.
  ScriptResult ProcessPair(const CvXMLParser::tag& element, std::string_view name,
                           const String& value) override;
};

}  // namespace Processor
