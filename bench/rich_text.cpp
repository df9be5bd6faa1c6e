// Times rich text: the parse and the layout of about 200 KB of markup (long paragraphs and nested
// tables) at five widths, and scrolling through it line by line in a text view, which must move the
// pixels on the screen and paint only the line that comes into view; and the opening of the help's
// largest page: its markup made from the help document, parsed and laid out.
//
//   build/release/bin/bench_rich_text [ROUNDS]
//
// Prints the median time of each step, the painted share of the viewport per scrolled line, and
// the resident memory before and after a hundred more layouts. The exit status is 1 when a scroll
// step paints more than a quarter of the viewport, the memory grows by more than 8 MiB, or the
// help's largest page takes more than 50 ms to open.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gui/help/help_browser.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"
#include "support/main/test_runtime.h"
#include "support/ui/test_ui.h"

namespace {

using Clock = std::chrono::steady_clock;

std::u16string MakeMarkup() {
  const std::u16string words[] = {u"резервная", u"копия",   u"диска", u"создана", u"проверка",
                                  u"архива",    u"прошла",  u"без",   u"ошибок",  u"раздел",
                                  u"файловая",  u"система", u"том",   u"сектор"};
  std::u16string markup = u"<cml:text>\n";
  unsigned seed = 1;
  const auto word = [&] {
    seed = seed * 1103515245 + 12345;
    return words[(seed >> 16) % std::size(words)];
  };
  for (int paragraph = 0; markup.size() < 100000; ++paragraph) {
    markup += u"<p>";
    for (int i = 0; i < 120; ++i) {
      if (i % 17 == 3) markup += u"<b>" + word() + u"</b> ";
      if (i % 23 == 5)
        markup +=
            u"<a href='#p" + std::u16string(1, u'0' + paragraph % 10) + u"'>" + word() + u"</a> ";
      markup += word() + u" ";
    }
    markup += u"</p>\n";
    if (paragraph % 6 == 5) {
      markup += u"<table width=100% cellspacing=1 cellpadding=1><tr><td>";
      for (int i = 0; i < 30; ++i) markup += word() + u" ";
      markup += u"</td><td><table><tr><td>" + word() + u" " + word() + u"</td><td colspan=2>" +
                word() + u"</td></tr><tr><td rowspan=2>" + word() + u"</td><td>" + word() +
                u"</td><td>" + word() + u"</td></tr></table></td></tr></table>\n";
    }
  }
  return markup + u"</cml:text>";
}

template <typename Work>
double MedianMs(int rounds, Work&& work) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

long ResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Counts what the view paints.
class CountingView : public CvTextView {
 public:
  using CvTextView::CvTextView;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override {
    painted += int64_t{rectangle.w} * rectangle.h;
    CvTextView::drawBackground(dc, rectangle);
  }
  int64_t painted = 0;
};

// The topic whose page is the longest, and how long a change to it takes: the page made, parsed and
// laid out at the width of the help window's page.
double HelpPageMs(support::TestUi& ui, int rounds) {
  auto browser = Processor::MakeRef<CvHelpBrowser>(ui.app(), nullptr);
  std::unique_ptr<CvHelpItem> largest;
  size_t largest_size = 0;
  std::vector<std::unique_ptr<CvHelpItem>> pending;
  if (auto root = browser->findByContext(0)) pending.push_back(std::move(root));
  while (!pending.empty()) {
    std::unique_ptr<CvHelpItem> topic = std::move(pending.back());
    pending.pop_back();
    for (auto walk = browser->createIterator(topic.get()); walk && walk->isValid(); walk->next()) {
      auto* child = dynamic_cast<CvHelpItem*>(walk->current());
      if (child && child->isTopic()) {
        pending.emplace_back(static_cast<CvHelpItem*>(child->clone().release()));
      }
    }
    const size_t size = static_cast<size_t>(browser->pageOf(*topic).length());
    if (size > largest_size) {
      largest_size = size;
      largest = std::move(topic);
    }
  }
  if (!largest) return 1e9;
  auto layout = Processor::MakeRef<CvTextLayout>(ui.shell(), 0);
  layout->create();
  const double open = MedianMs(rounds, [&] {
    const UiString page = browser->pageOf(*largest);
    layout->parseMarkup(page.view());
    layout->layout(560, 0, true);
  });
  std::printf("help page %s: %zu KB of markup, opened in %.1f ms\n", largest->getId().toUtf8().c_str(),
              largest_size * 2 / 1024, open);
  return open;
}

int Run(int rounds) {
  support::TestUi ui;
  const std::u16string markup = MakeMarkup();
  // UTF-16: two bytes a unit.
  std::printf("markup: %zu KB\n", markup.size() * 2 / 1024);
  auto layout = Processor::MakeRef<CvTextLayout>(ui.shell(), 0);
  const double parse = MedianMs(rounds, [&] { layout->parseMarkup(std::u16string_view(markup)); });
  layout->create();
  std::printf("parse: %.1f ms\n", parse);
  for (const int width : {200, 400, 800, 1600, kTextUnbounded}) {
    const double forced = MedianMs(rounds, [&] { layout->layout(width, 0, true); });
    std::printf("layout at %s: %.1f ms, %zu lines, %d px high\n",
                width == kTextUnbounded ? "unbounded" : std::to_string(width).c_str(), forced,
                layout->lines().size(), layout->getContentHeight());
  }
  const double height = MedianMs(rounds, [&] {
    layout->heightForWidth(333);
    layout->heightForWidth(555);
  });
  std::printf("two heights for widths: %.1f ms\n", height);

  const long before = ResidentKib();
  for (int i = 0; i < 100; ++i) layout->layout(300 + i % 7 * 50, 0, i % 10 == 0);
  const long after = ResidentKib();
  std::printf("memory: %ld KiB before 100 more layouts, %ld KiB after\n", before, after);

  auto* view = new CountingView(ui.shell(), nullptr, 0, 0, {0, 0, 400, 300});
  view->setText(UiString(std::u16string_view(markup)));
  ui.Show();
  ui.RunToIdle();
  const int line = ui.app()->getNormalFont()->getFontHeight();
  const int steps = 200;
  view->painted = 0;
  const auto start = Clock::now();
  for (int i = 0; i < steps; ++i) {
    view->setPosition(0, view->getPosition().y - line);
    ui.RunToIdle();
  }
  const double per_step =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count() / steps;
  const double share = static_cast<double>(view->painted) / steps / (400.0 * 300.0);
  std::printf("scrolling a line: %.2f ms, painting %.1f %% of the viewport\n", per_step,
              share * 100);
  const double help = HelpPageMs(ui, rounds);
  const bool met = share <= 0.25 && after - before <= 8 * 1024 && help <= 50;
  std::printf("%s\n", met ? "goals met" : "goals missed");
  return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  support::StartTestRuntime();
  const int status = Run(argc > 1 ? std::max(1, std::atoi(argv[1])) : 5);
  support::StopTestRuntime();
  return status;
}
