// The sample wizard of the gallery.
#pragma once

class UiWindow;

// Runs it modally; the result of its loop.
int RunSampleWizard(UiWindow* owner);
