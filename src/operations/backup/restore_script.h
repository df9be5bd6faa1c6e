// The script of a restore. Beside <archive> it holds either the engine's plan:
//
//   <da_batch><raw_batch>...</raw_batch></da_batch>
//
// or the files to restore:
//
//   <files><include>C:\Work</include><exclude>C:\Work\Temp</exclude><mask>*.bak</mask></files>
//   <destination>E:\Out</destination>
//   <file_restoring skip_security="false" renew_time="false" overwrite_new="older"/>
//
// A value that is out of its range or none of its words fails the script, naming the attribute.
#pragma once

#include "operations/backup/archive_script.h"
#include "operations/backup/restore.h"
#include "operations/commit/batch_script.h"

namespace DaProcessor {

class RestoreScript : public ArchiveOperaionScript {
 public:
  explicit RestoreScript(Restore& restore)
      : ArchiveOperaionScript(restore), restore_(restore), batch_script_(restore) {}

  ScriptResult Process(const CvXMLParser::tag& element) override;
  ScriptResult ProcessPair(const CvXMLParser::tag& element, std::string_view name,
                           const String& value) override;
  // A plan that is still in the engine is gone afterwards, unless SaveState has taken it first.
  bool Unparse(Processor::XMLScript& writer) override;

  static Processor::Vocabulary Vocabulary();

 private:
  ScriptResult ProcessFiles(const CvXMLParser::tag& element);
  void UnparseFiles(Processor::XMLScript& writer);
  void UnparseDestination(Processor::XMLScript& writer);
  void UnparseFileRestoring(Processor::XMLScript& writer);

  Restore& restore_;
  DaBatchScript batch_script_;
};

}  // namespace DaProcessor
