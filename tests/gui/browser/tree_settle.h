// Tree lists list their branches on a worker: the GUI thread turns until every listing is back.
#pragma once

#include <gtest/gtest.h>

#include "gui/browser/tree_lists.h"
#include "runtime/scheduler/scheduler.h"
#include "support/ui/test_ui.h"

namespace browser_test {

inline void Settle(support::TestUi& ui, CvTreeList& tree) {
  for (int turn = 0; turn < 20000; ++turn) {
    ui.RunToIdle();
    if (!tree.isListing()) {
      ui.RunToIdle();
      if (!tree.isListing()) return;
    }
    ThreadSleep(1);
  }
  ADD_FAILURE() << "the tree never finished listing";
}

}  // namespace browser_test
