// Lends the application what lies above its folder: the error dialog for an error that escapes a
// handler, the help popup, and the messenger through which workers ask. Start-up calls it once.
#pragma once

void cvInstallDialogHooks();
