// The script of a backup. Elements are known by their own names, wherever they stand:
//
//   <archive>...</archive>
//   <source disk="1"/>  <source letter="C"/>  <source strid="..."/>
//   <files><include>C:\Work</include><exclude>C:\Work\Temp</exclude></files>
//   <options compression="high" incremental="true" split="1000000" description="...">
//     <filtering exclude_by_mask="true"><mask>*.bak</mask></filtering>
//     <file_backuping skip_security="false"/>
//     <speed_limit><disk mode="percent" value="100"/></speed_limit>
//   </options>
//   <quiet message="all"/>
//
// A value that is out of its range or none of its words fails the script, naming the attribute.
#pragma once

#include "operations/backup/archive_script.h"
#include "operations/backup/backup.h"

namespace DaProcessor {

class BackupScript : public ArchiveOperaionScript {
 public:
  explicit BackupScript(Backup& backup) : ArchiveOperaionScript(backup), backup_(backup) {}

  ScriptResult Process(const CvXMLParser::tag& element) override;
  ScriptResult ProcessPair(const CvXMLParser::tag& element, std::string_view name,
                           const String& value) override;
  // False without a source.
  bool Unparse(Processor::XMLScript& writer) override;

  static Processor::Vocabulary Vocabulary();

 private:
  ScriptResult ProcessSource(const CvXMLParser::tag& element, std::string_view name,
                             const String& value);
  bool AddDisk(const String& number);
  ScriptResult ProcessTarget(std::string_view name, const String& value);
  ScriptResult ProcessOption(const CvXMLParser::tag& element, std::string_view name,
                             const String& value);
  void ProcessFiles(const CvXMLParser::tag& element);
  ScriptResult ProcessFiltering(const CvXMLParser::tag& element);
  ScriptResult ProcessSpeedLimit(const CvXMLParser::tag& element);

  void UnparseOptions(Processor::XMLScript& writer);
  void UnparseFileOptions(Processor::XMLScript& writer);
  void UnparseSpeedLimit(Processor::XMLScript& writer);
  bool UnparseSources(Processor::XMLScript& writer);

  Backup& backup_;
};

}  // namespace DaProcessor
