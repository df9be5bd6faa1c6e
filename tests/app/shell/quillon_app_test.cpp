#include "app/shell/quillon_app.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

struct Case {
  std::vector<std::string> line;
  QuillonApp::Switches expected;
};

QuillonApp::Switches Parse(std::vector<std::string> line) {
  std::vector<char*> arguments;
  for (std::string& argument : line) arguments.push_back(argument.data());
  return QuillonApp::parseSwitches(static_cast<int>(arguments.size()), arguments.data());
}

TEST(Switches, TheFirstRecognisedOneWins) {
  const std::vector<Case> cases = {
      {{"stelvarin"}, {}},
      // The program's own name is never a switch.
      {{"/delete_hidden"}, {}},
      {{"p", "-video", "sdl", "/mount:D"}, {QuillonApp::kMount, u"D", 0}},
      {{"p", "/mount:C", "/delete_hidden"}, {QuillonApp::kMount, u"C", 0}},
      {{"p", "-restore:"}, {QuillonApp::kRestore, u"", 0}},
      {{"p", "/restore:архив.tib", "/mount:C"}, {QuillonApp::kRestore, u"архив.tib", 0}},
      {{"p", "-delete_hidden", "/restore:X"}, {0, u"", QuillonApp::kDeleteHidden}},
      {{"p", "/delete_hidden"}, {0, u"", QuillonApp::kDeleteHidden}},
      // Near misses are the toolkit's, or nobody's.
      {{"p", "/mount", "mount:C", "/delete_hiddenX", "+restore:X"}, {}},
  };
  for (const Case& test : cases) {
    const QuillonApp::Switches found = Parse(test.line);
    EXPECT_EQ(found.launch_mode, test.expected.launch_mode) << test.line.back();
    EXPECT_EQ(found.launch_argument.toUtf8(), test.expected.launch_argument.toUtf8())
        << test.line.back();
    EXPECT_EQ(found.start_flags, test.expected.start_flags) << test.line.back();
  }
}

}  // namespace
