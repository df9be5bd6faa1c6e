// The engine is used by one thread at a time. While a worker has it (a commit, a refresh, the
// statistics of a property sheet), the GUI thread waits in runOnWorker and keeps the window live;
// the disk views then leave the engine alone, and keep what they were told for a later pass.
#pragma once

class UiApp;
class UiWindow;

// Whether a worker has the engine now.
bool daEngineElsewhere(UiApp* app);
