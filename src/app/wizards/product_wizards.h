// The product's wizards made known to the main window: each wizard of this library adds the line
// that registers its verb here, so that the program names one call.
//
//   RegisterProductWizards();   // once, before the main window is made
#pragma once

void RegisterProductWizards();
