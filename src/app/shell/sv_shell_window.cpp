/*
 * Shows the product's pages and turns verbs into actions. registerVerbs ties verbs to handlers,
 * whose execute() waits for the background open, holds off refreshes and calls perform to run a
 * wizard, switch the page or show help. Wizards come from a registry filled through
 * setWizardFactory. run() shows the window first and then opens the local computer on a thread;
 * background_, background_done_ and awaiting_background_ coordinate that thread with the verbs and
 * with destroy().
 */
#include "app/shell/sv_shell_window.h"

#include <map>
#include <utility>

#include "app/disks/da_app.h"
#include "app/shell/sv_shell_layout.h"
#include "files/layer/resource_opener.h"
#include "framework/object/auto_ref.h"
#include "framework/text/trace.h"
#include "gui/application/application.h"
#include "gui/desktop/top_window.h"
#include "gui/dialogs/about_dialog.h"
#include "gui/toolkit/font.h"
#include "runtime/base/scope_exit.h"
#include "texts/product.h"
#include "texts/shell.h"

UI_DEFINE_CLASS(CvSVShellWindow, CvXMLShellWindow,
                on<&CvSVShellWindow::onCmdShowPending>(SEL_COMMAND,
                                                       CvSVShellWindow::ID_SHOW_PENDING),
                on<&CvSVShellWindow::onComputerOpened>(SEL_CHORE,
                                                       CvSVShellWindow::ID_COMPUTER_OPENED));

namespace {

using WizardFactories = std::map<std::string, CvSVShellWindow::WizardFactory, std::less<>>;

WizardFactories& wizardFactories() {
  // Made on first use, so factories can be registered before any window exists.
  static WizardFactories factories;
  return factories;
}

// The help topics of the help verbs.
struct HelpVerb {
  const char* verb;
  uint32_t context;
};
constexpr HelpVerb kHelpVerbs[] = {
    {"help:ID_CREATE_IMAGE_WIZARD", 100009}, {"help:ID_RESTORE_IMAGE_WIZARD", 100101},
    {"help:ID_CHECK_IMAGE_WIZARD", 100500},  {"help:ID_CLONE_WIZARD", 100801},
    {"help:ID_ADDDISK_WIZARD", 100800},      {"help:ID_COMMON_LOG_DIALOG", 101002},
};

// The verbs whose handler starts a wizard, with the wizard's verb.
struct WizardVerb {
  const char* verb;
  const char* wizard;
};
constexpr WizardVerb kWizardVerbs[] = {
    {"start", "start_now"},
    {"create_image", "create_image"},
    {"restore_image", "restore_image"},
    {"explore", "explore"},
    {"unplug", "unplug"},
    {"clone_bootable", "clone_bootable"},
    {"clone_additional", "clone_additional"},
};
constexpr WizardVerb kLaterWizardVerbs[] = {
    {"check_image", "check_image"},
    {"manage_hidden", "manage_hidden"},
    {"activate_F11", "activate_F11"},
};

constexpr uint32_t kAboutFlags = ABOUT_REGISTERED | ABOUT_MAJOR_MINOR | ABOUT_WITH_BANNER;
constexpr uint32_t kVerbDone = StatusRecord::kQuiet | StatusRecord::kNoDialog;
constexpr uint32_t kAllChanges = 0xFFFFFFFF;

// One flag for the process, not for a window: it is set while onAbout runs.
bool about_open = false;

CvDaApp* daAppOf(CvSVShellWindow* shell) { return shell ? CvDaApp::of(shell->getApp()) : nullptr; }

}  // namespace

// ---- Handlers.

int32_t CvSVVerbHandler::execute(void* argument) {
  // The background thread may still be opening the computer; the verb starts only after that has
  // ended.
  shell_->awaitBackgroundOpen();
  CvDaApp* app = daAppOf(shell_);
  // Refreshes stay off while perform runs. They are allowed again only after the closing status
  // has been sent.
  if (app) app->setRefreshAllowed(false);
  const int32_t result = perform(argument);
  if (app) {
    app->notify({.flags = kVerbDone});
    app->setRefreshAllowed(true);
  }
  return result;
}

void CvSVVerbHandler::update(Processor::VerbControl& control) {
  const std::string name = shell_->currentItemName();
  // The current item's name doubles as a page name, so the verb is enabled only for an item that
  // has a page which is not taken.
  control.Enable(!name.empty() && shell_->hasPage(name) && !shell_->isPageTaken(name));
}

void CvSVWizardVerbhandler::update(Processor::VerbControl& control) {
  // Only "start_now" and an empty verb depend on the selected item. A named wizard is enabled even
  // when no factory is registered for it; perform then returns 0.
  if (verb_.empty() || verb_ == "start_now") return CvSVVerbHandler::update(control);
  control.Enable(true);
}

int32_t CvSVWizardVerbhandler::perform(void* /*argument*/) {
  std::string verb = verb_;
  if (verb == "start_now") {
    // "start_now" stands for whatever the current item names: with an item whose verb is
    // "create_image", the factory of "create_image" is looked up. If the item has no verb, the
    // search goes on under "start_now".
    const std::string current = shell()->currentItemVerb();
    if (!current.empty()) verb = current;
  }
  UiApp* app = shell()->getApp();
  app->beginWaitCursor(1);
  const CvSVShellWindow::WizardFactory* factory = CvSVShellWindow::findWizardFactory(verb);
  // Both a missing factory and a factory that returns null end in the branch below, which has to
  // take the wait cursor back itself.
  std::unique_ptr<UiDialogBox> wizard = factory ? (*factory)(*shell()) : nullptr;
  if (!wizard) {
    app->endWaitCursor();
    return 0;
  }
  wizard->create();
  // The wait cursor covers only the making of the wizard; it is gone before the user starts to
  // work in it.
  app->endWaitCursor();
  const int32_t result = wizard->execute(PLACEMENT_SCREEN);
  // Runs whatever result the wizard gave, and while the wizard still exists.
  shell()->processPendingChanges(kAllChanges);
  wizard->destroy();
  return result;
}

void CvSVPageSwitchHandler::update(Processor::VerbControl& control) {
  // kBack and kForward are markers rather than indexes, so they are dealt with before page_ is
  // used to look into kPages.
  if (page_ == kBack) return control.Enable(!shell()->backPages().empty());
  if (page_ == kForward) return control.Enable(!shell()->forwardPages().empty());
  const bool known = page_ >= 0 && page_ < static_cast<int32_t>(std::size(CvSVShellWindow::kPages));
  // The entry of the page already on show is disabled, as is one whose index lies outside the
  // table. The range test stands first because it guards the lookup.
  control.Enable(known && shell()->currentPage() != CvSVShellWindow::kPages[page_]);
}

int32_t CvSVPageSwitchHandler::perform(void* /*argument*/) {
  if (page_ == kBack) {
    shell()->pageBack();
  } else if (page_ == kForward) {
    shell()->pageForward();
  } else if (page_ >= 0 && page_ < static_cast<int32_t>(std::size(CvSVShellWindow::kPages))) {
    // Choosing a page directly is a new step in the history: the present page is remembered for
    // the way back and the forward list is cleared.
    shell()->showPage(CvSVShellWindow::kPages[page_], true, true);
  }
  return 1;
}

int32_t CvSVHelpHandler::perform(void* /*argument*/) {
  if (auto* app = UiCorvaneApp::of(shell()->getApp())) {
    app->showHelp({.flags = 1, .window = shell(), .context = context_});
  }
  return 1;
}

int32_t CvSVSettingsVerbHandler::perform(void* /*argument*/) {
  // The dialog comes from the wizards' registry under the key "settings". The result is 0 whether
  // or not a dialog was shown.
  const CvSVShellWindow::WizardFactory* factory = CvSVShellWindow::findWizardFactory("settings");
  if (std::unique_ptr<UiDialogBox> dialog = factory ? (*factory)(*shell()) : nullptr) {
    dialog->create();
    dialog->execute(PLACEMENT_SCREEN);
    dialog->destroy();
  }
  return 0;
}

// ---- The window.

void CvSVShellWindow::setWizardFactory(const std::string& verb, WizardFactory factory) {
  if (factory) {
    // A second registration for a verb replaces the first, and an empty factory removes the entry.
    wizardFactories()[verb] = std::move(factory);
  } else {
    wizardFactories().erase(verb);
  }
}

const CvSVShellWindow::WizardFactory* CvSVShellWindow::findWizardFactory(std::string_view verb) {
  // The map's transparent comparison finds a string_view without building a string. The returned
  // pointer stays good while other verbs are added, but not after its own entry is erased.
  const auto found = wizardFactories().find(verb);
  return found == wizardFactories().end() ? nullptr : &found->second;
}

UiString CvSVShellWindow::productTitle() {
  return UiString(texts::kProductTitle) + UiString(texts::kTitleJoin) +
         UiString(texts::kRestoreToolName);
}

UiString CvSVShellWindow::aboutName() {
  return UiString(texts::kVendorName) + UiString(texts::kRegisteredMark) +
         UiString(texts::kProductNameAfterMark) + UiString(texts::kRegisteredMark) +
         UiString(texts::kTitleJoin) + UiString(texts::kRestoreToolName);
}

CvSVShellWindow::CvSVShellWindow(UiApp* app)
    : CvXMLShellWindow(app, productTitle(), kOptions | SHELL_CATEGORY_VIEW,
                       {0, 0, kWidth, kHeight}) {
  // The first page takes over from the default layout.
  addLayout(kPages[0], new CvSVShellLayoutCategory(this, 0, CvSVShellLayout::kPageOptions));
  // Entry index - 1 belongs to page index, so kPages[1] shows "local_tools". A page added to
  // kPages needs its block here too, or the loop reads past the end.
  constexpr const char16_t* kBlocks[] = {u"local_tools", u"local_archives", u"local_disk_tools"};
  for (size_t index = 1; index < std::size(kPages); ++index) {
    addLayout(kPages[index], new CvSVShellLayoutCategoryPage(this, 0, CvSVShellLayout::kPageOptions,
                                                             kBlocks[index - 1]));
  }
  // hasPage answers from this set, and through it the handlers decide whether an item can be
  // started.
  for (const char* page : kPages) pages_.insert(page);
  registerVerbs();
}

CvSVShellWindow::~CvSVShellWindow() {
  // A window destroyed without destroy() still outlives its thread.
  if (background_) background_->Join();
  // The thread queues this word itself, so the cancel comes after the join; the other way round, a
  // word could still arrive for a window that is gone.
  if (auto* app = UiCorvaneApp::of(getApp())) app->cancelAsync(this, ID_COMPUTER_OPENED);
}

// ---- The background start.

bool CvSVShellWindow::startBackgroundCall(Processor::Thread& thread, CvSVShellWindow* object,
                                          BackgroundMember member, bool flag) {
  auto call = std::make_unique<BackgroundCall>(BackgroundCall{object, member, flag});
  try {
    // std::function copies what it holds: the record travels by a pointer that the body owns.
    thread.Start([raw = call.get()] { runBackgroundCall(std::unique_ptr<BackgroundCall>(raw)); });
  } catch (const Common::Error& refused) {
    Processor::trace_error(Processor::kTraceError, refused);
    return false;
  }
  // Once Start has succeeded the thread's body owns the record, so it is let go here without being
  // deleted. If Start throws, the unique_ptr still holds it and frees it.
  call.release();
  return true;
}

int CvSVShellWindow::runBackgroundCall(std::unique_ptr<BackgroundCall> call) {
  try {
    // A missing object or member is thrown as an error, so that it ends in the same trace as a
    // failure of the call itself.
    if (!call->object || !call->member) Processor::ThrowNullReference();
    (call->object->*call->member)(call->flag);
  } catch (const Common::Error& failure) {
    // The error stops at the thread's body and is only traced; the return value is 0 either way.
    Processor::trace_error(Processor::kTraceError, failure);
  }
  return 0;
}

void CvSVShellWindow::startBackgroundOpen() {
  // A second open does not start while one is running. One that has finished is joined below
  // before its thread object is replaced.
  if (!CvDaApp::of(getApp()) || (background_ && !background_done_)) return;
  if (background_) background_->Join();
  // Cleared before the thread starts; done later, it could wipe out the true that a quick thread
  // has already set.
  background_done_ = false;
  background_ = Processor::Thread::Create();
  if (!startBackgroundCall(*background_, this, &CvSVShellWindow::openInBackground, false)) {
    // With no thread running, both members go back to their idle values, so awaitBackgroundOpen
    // returns at once.
    background_.reset();
    background_done_ = true;
  }
}

void CvSVShellWindow::openInBackground(bool /*flag*/) {
  // The destructor sets the flag even when the opening throws. Otherwise a verb waiting in
  // awaitBackgroundOpen would loop without end.
  struct Done {
    std::atomic<bool>& done;
    ~Done() { done = true; }
  } done{background_done_};
  CvDaApp* app = CvDaApp::of(getApp());
  app->openComputerWithStatus({}, 0);
  // Done before the word that wakes a window waiting for it.
  background_done_ = true;
  app->executeAsync(this, ID_COMPUTER_OPENED);
}

void CvSVShellWindow::awaitBackgroundOpen() {
  if (!background_) return;
  auto* app = UiCorvaneApp::of(getApp());
  // Only the display thread with an unfinished open needs the waiting below. A finished open, or a
  // caller on another thread, goes straight to the plain join at the end.
  if (!background_done_ && app && app->isGuiThread()) {
    // A verb that comes while the first waits waits for the end too, and leaves the thread to it.
    if (awaiting_background_) {
      while (!background_done_) app->runOneEvent();
      return;
    }
    // The open may ask its box on its thread, which needs the events that run here meanwhile.
    awaiting_background_ = true;
    // The flag is cleared on leaving the block, also by an exception, so that a later wait is not
    // mistaken for a nested one.
    const ScopeExit awaited([this] { awaiting_background_ = false; });
    // The worker borrows the thread by plain pointer; background_ goes on owning it and is reset
    // only after the worker has returned.
    Processor::Thread* thread = background_.get();
    app->runOnWorker([thread] {
      thread->Join();
      return intptr_t(0);
    });
  }
  background_->Join();
  background_.reset();
}

void CvSVShellWindow::registerVerbs() {
  CvVerbProcessor* verbs = getVerbProcessor();
  const auto add = [&](std::string_view verb, std::unique_ptr<CvSVVerbHandler> handler) {
    // The verb processor takes the handler over, while the handler keeps a plain pointer back to
    // this window.
    verbs->setHandler(verb, std::move(handler));
  };
  add("page_back", std::make_unique<CvSVPageSwitchHandler>(this, CvSVPageSwitchHandler::kBack));
  add("page_forward",
      std::make_unique<CvSVPageSwitchHandler>(this, CvSVPageSwitchHandler::kForward));
  // The numbers 0 to 3 are indexes into kPages, so reordering that table changes where these verbs
  // lead.
  add("page_backup_tasks", std::make_unique<CvSVPageSwitchHandler>(this, 0));
  add("page_backup_tools", std::make_unique<CvSVPageSwitchHandler>(this, 1));
  add("page_backup_archives", std::make_unique<CvSVPageSwitchHandler>(this, 2));
  add("page_disk_tools", std::make_unique<CvSVPageSwitchHandler>(this, 3));
  for (const HelpVerb& help : kHelpVerbs) {
    add(help.verb, std::make_unique<CvSVHelpHandler>(this, help.context));
  }
  for (const WizardVerb& wizard : kWizardVerbs) {
    add(wizard.verb, std::make_unique<CvSVWizardVerbhandler>(this, wizard.wizard));
  }
  add("system_restore", std::make_unique<CvSVSystemRestoreWizardVerbhandler>(this));
  for (const WizardVerb& wizard : kLaterWizardVerbs) {
    add(wizard.verb, std::make_unique<CvSVWizardVerbhandler>(this, wizard.wizard));
  }
  add("settings", std::make_unique<CvSVSettingsVerbHandler>(this, false));
}

bool CvSVShellWindow::hasPage(std::string_view name) const { return pages_.contains(name); }

void CvSVShellWindow::create() {
  CvXMLShellWindow::create();
  // Every start begins on the first page, whatever page was left.
  showPage(kFirstPage, false, false);
}

void CvSVShellWindow::destroy() {
  // Closed while the computer opens: the open ends first, and its word to the window is dropped.
  awaitBackgroundOpen();
  // Follows the wait for the same reason as in the destructor: only after the thread has ended can
  // no further word be queued.
  if (auto* app = UiCorvaneApp::of(getApp())) app->cancelAsync(this, ID_COMPUTER_OPENED);
  CvXMLShellWindow::destroy();
}

int CvSVShellWindow::run() {
  create();
  show(PLACEMENT_MAXIMIZED);
  setFocus();
  CvDaApp* app = CvDaApp::of(getApp());
  if (app) app->setRefreshAllowed(true);
  // Started after show(), so the window is already up while the disks are read. A verb chosen
  // meanwhile waits in its execute().
  startBackgroundOpen();
  return getApp()->runModalWhileShown(this);
}

void CvSVShellWindow::showPage(const std::string& name, bool remember, bool clear_forward) {
  // The present page has to be read before setLayoutByName changes it.
  if (remember) back_pages_.push_back(currentPage());
  if (clear_forward) forward_pages_.clear();
  setLayoutByName(name);
}

void CvSVShellWindow::pageBack() {
  // An empty name on top of the list stops the way back just as an empty list does.
  if (back_pages_.empty() || back_pages_.back().empty()) return;
  // The name is moved out because pop_back destroys its entry. After pages A, B and C the back
  // list is A, B; this call shows B and leaves A in the back list and C in the forward list.
  std::string page = std::move(back_pages_.back());
  back_pages_.pop_back();
  forward_pages_.push_back(currentPage());
  // Both flags are false because the two lists were updated above; remembering or clearing here
  // would spoil them.
  showPage(page, false, false);
}

// The mirror of pageBack: from B with C in the forward list, it shows C and puts B back on the
// back list.
void CvSVShellWindow::pageForward() {
  if (forward_pages_.empty() || forward_pages_.back().empty()) return;
  std::string page = std::move(forward_pages_.back());
  forward_pages_.pop_back();
  back_pages_.push_back(currentPage());
  showPage(page, false, false);
}

void CvSVShellWindow::buildContents() {
  CvXMLDocument document;
  {
    const std::unique_ptr<i_file> stream = open_resource_stream("stelvar.xml");
    if (!stream) return;
    // The stream is closed at the end of this scope, before the menus are built from the document.
    document = openDescription(stream.get());
  }
  if (!document) return;
  buildDefaultMenu(document, "menu_default");
  buildMenubar(document, "main_menu");
  buildToolbars(document, "main_toolbar");
  // The task bar belongs to the page: its block is the layout's name plus "_taskbar". While no
  // layout has a name, the first page's name is used.
  buildTaskbar(document,
               (layoutName().empty() ? std::string(kFirstPage) : layoutName()) + "_taskbar");
  // Pairs with openDescription above; a new early return between the two would leave the
  // description open.
  closeDescription(document);
}

void CvSVShellWindow::onAbout() {
  // A call that comes while an earlier one has not yet returned does nothing. Reset clears the
  // flag on the way out, even after an exception.
  if (about_open) return;
  about_open = true;
  struct Reset {
    ~Reset() { about_open = false; }
  } reset;
  UiFont* font = getApp()->getNormalFont();
  // The width follows the font, 35 times its height; with no font, 13 is taken and the box is 455
  // wide.
  const int width = 35 * (font ? font->getFontHeight() : 13);
  showAboutDialog(this, aboutName(), kAboutFlags, 1, 0, 1, nullptr, {}, width);
}

// Taken, so that it does not go round the queue: the open changes nothing in the window.
UiResult CvSVShellWindow::onComputerOpened() { return 1; }

UiResult CvSVShellWindow::onCmdShowPending(const UiMessage& /*message*/) {
  // The window's own command is passed on under the application's identifier, which QuillonApp
  // answers by showing its pending dialog.
  getApp()->handle(this, uiSelector(SEL_COMMAND, CvDaApp::ID_SHOW_PENDING), uiToData(1));
  return 1;
}
