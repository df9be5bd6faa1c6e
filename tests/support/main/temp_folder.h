// The folder that a test program and every program it starts keep their temporary files in.
#pragma once

namespace support {

// Points TMPDIR at a new folder of this process's own, under the TMPDIR it was started with, and
// first removes the folders of such processes that are gone: one that was killed or crashed could
// not remove its own. What a killed child leaves lies in the folder too. Call it before any thread
// or child is started.
void StartTempFolder();
// Removes the folder with all that is left in it, and points TMPDIR back where it was.
void StopTempFolder();

}  // namespace support
