// The element that names the archive in every script of a backup, a check or a restore:
//
//   <archive>
//     <password>plain or protected</password>
//     <pit>UUID of a point</pit>
//     <file username="" password="">D:\a.svb</file>      or <place>0</place> for the Keepvault
//   </archive>
//
// Locations are resolved while the script is read, so the local computer must be open by then.
// The reading passes over names that it does not know; the vocabulary of each script's root, held
// to beforehand, refuses them. A script does not own its operation.
#pragma once

#include <functional>

#include "framework/script/vocabulary.h"
#include "framework/script/xml_script.h"
#include "operations/backup/archive_operation.h"

namespace DaProcessor {

using Processor::ScriptResult;

// An <ftp> or <sftp> element. A directory on such a server fills it in when it is asked.
struct NetworkLocation : TaggedRequest<RequestTag("LGNI")> {
  std::string scheme;
  std::string host_name;
  std::string host_key;
  // Both UTF-8.
  std::string user_name;
  std::string password;
};

// Answers the server's root, or null. Without a resolver those elements fail.
using NetworkLocationResolver = std::unique_ptr<i_dir> (*)(const NetworkLocation& location);
void set_network_location_resolver(NetworkLocationResolver resolver);

class ArchiveScript : public Processor::PairProcessor {
 public:
  explicit ArchiveScript(ArchiveOperation& operation) : operation_(operation) {}

  ScriptResult Process(const CvXMLParser::tag& element) override;
  ScriptResult ProcessPair(const CvXMLParser::tag& element, std::string_view name,
                           const String& value) override;
  // False without a location.
  bool Unparse(Processor::XMLScript& writer) override;

  // The parts that other elements can set too.
  ScriptResult SetFile(const String& path);
  // Whether the folder of the archive given by SetFile stands on its volume.
  bool FolderIsThere();
  // Whether the archive's file is there, or its name is one that a volume can hold; if not, says
  // why.
  bool NameIsHeld(const String& path);
  ScriptResult SetKeepvault();
  // kPassed unless `name` is "username" or "password".
  ScriptResult SetCredential(std::string_view name, const String& value);
  void SetPassword(const String& value);

  // The rules of the archive element and of what it holds, for the vocabularies of the scripts.
  static std::span<const Processor::ElementRule> Rules();

 private:
  ScriptResult ProcessElement(const CvXMLParser::tag& element);
  ScriptResult ProcessNetworkLocation(const CvXMLParser::tag& element);
  void UnparseNetworkLocation(Processor::XMLScript& writer, const NetworkLocation& location);

  ArchiveOperation& operation_;
  bool nil_pit_ = false;
};

// The base of the operations' scripts. By itself it is the script of a check.
class ArchiveOperaionScript : public Processor::PairProcessor {
 public:
  explicit ArchiveOperaionScript(ArchiveOperation& operation) : archive_script_(operation) {}

  ScriptResult Process(const CvXMLParser::tag& element) override;
  ScriptResult ProcessPair(const CvXMLParser::tag& /*element*/, std::string_view /*name*/,
                           const String& /*value*/) override {
    return ScriptResult::kPassed;
  }
  bool Unparse(Processor::XMLScript& writer) override;

  // What the script of a check may hold.
  static Processor::Vocabulary Vocabulary();

 protected:
  ArchiveScript& GetArchiveScript() { return archive_script_; }

 private:
  ArchiveScript archive_script_;
};

inline ScriptResult TakenIf(bool accepted) {
  return accepted ? ScriptResult::kTaken : ScriptResult::kFailed;
}

}  // namespace DaProcessor
