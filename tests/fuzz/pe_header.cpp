// A hostile ntdll.dll: its MZ and PE headers are read for the machine the system was built for.
#include "fuzz.h"
#include "installed/drivers/mini_setup.h"
#include "support/memory_directory.h"

FUZZ_TARGET(pe_header) {
  support::Medium medium;
  // The medium is flat, so the file is found under the path that the reader asks for.
  medium.files[u"System32\\ntdll.dll"] = Bytes(input.begin(), input.end());
  const auto folder = support::OpenDirectory(medium);
  fuzz::Survive([&] { std::ignore = ZazedadOzudedur::ReadPeMachine(*folder); });
}
