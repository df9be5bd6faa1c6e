// stelvarin-script runs backup, check and restore scripts on the disks that it is given.
#include <iostream>

#include "app/system/system.h"
#include "commands.h"
#include "console.h"
#include "disks/holders/failed_sectors.h"
#include "engine/core/da_api.h"
#include "framework/text/error_format.h"
#include "platform/signals.h"
#include "stop_requests.h"
#include "texts/launcher.h"

namespace launcher {
namespace {

void OpenComputer(const std::vector<DiskArgument>& disks) {
  AttachDisks(disks);
  da_api_open(DaOpen::kNoLocalComputer | DaOpen::kEasyVolumes | DaOpen::kShowEasyVolumes);
  da_api_set(DaId::open_local);
}

bool TryToPerform(const CommandLine& line) {
  // A sector met failing twice is read again only where the user asks to try again, and once at
  // each step: nobody mends the disk between the opening and the command that follows it.
  const disks::FailedSectors::Run failed_sectors;
  try {
    OpenComputer(line.disks);
    std::visit([](const auto& request) { Perform(request); }, line.request);
    if (!std::cout.flush()) throw Failure(texts::kCannotPrint);
    return true;
  } catch (const Common::Error& error) {
    PrintMessage(Processor::FormatErrorChain(error));
  } catch (const std::exception& error) {
    PrintMessage(String::FromUtf8(error.what()));
  }
  return false;
}

int Main(int argc, const char* const* argv) {
  // A stop request while the system starts is taken as soon as it can be said.
  platform::HoldStopRequests();
  app::System system;
  const StopRequests stop_requests;
  const auto parsed = ParseCommandLine(argc, argv);
  if (const ExitStatus* status = std::get_if<ExitStatus>(&parsed)) {
    return static_cast<int>(*status);
  }

  ShowErrorsInFull(std::get<CommandLine>(parsed).verbose);
  const ErrorPrinter error_printer;
  const bool done = TryToPerform(std::get<CommandLine>(parsed));
  const ErrorRef error = system.ShutDown();
  // A write that the run has already said it lost fails to reach the disk again.
  if (const String why = Processor::FormatErrorChain(error); error && !WasSaid(why)) {
    PrintMessage(Processor::format_message(texts::kNotSynced, why));
  }
  if (!done && StopRequests::StoppingNumber() != 0) return StopRequests::StoppingNumber();
  return static_cast<int>(done && !error ? ExitStatus::kSuccess : ExitStatus::kFailure);
}

}  // namespace
}  // namespace launcher

int main(int argc, char** argv) { return launcher::Main(argc, argv); }
