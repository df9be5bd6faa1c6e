#include "app/wizards/pits_browser.h"

#include "engine/core/da_api.h"

UI_DEFINE_CLASS(CvPitItem, CvBrowserWrapItem<AbstractProxyInterface>);
UI_DEFINE_CLASS(CvPitsBrowser, CvBrowser);

namespace {

using Processor::AutoRef;
using Processor::MakeRef;
using Processor::Query;
using Processor::TreeRelation;

// The points of the archive, or of the image whose computer the engine has selected, as items
// under the root; a point has none.
class CvPitsIterator : public CvBrowserWrapIterator<DaProcessor::PitsBrowser, CvPitItem> {
 public:
  CvPitsIterator(const CvBrowserItem& parent, const CvBrowserProviders* providers,
                 AutoRef<DaProcessor::PitsBrowser> model,
                 AutoRef<DaProcessor::ImageArchive> archive)
      : CvBrowserWrapIterator(std::move(model), parent, providers), archive_(std::move(archive)) {}

 protected:
  std::unique_ptr<Processor::Browser::Iterator> makeWalk(const CvPitItem& parent) override {
    if (!model() || parent.object()) return nullptr;
    if (archive_) return model()->CreateIteratorFor(archive_.get());
    const uint32_t computer = da_api_get(DaId::computer);
    if (computer == 0 || !da_api_get(DaId::computer_archive)) return nullptr;
    return std::make_unique<DaProcessor::PitsIteratorRegular>(computer);
  }
  std::unique_ptr<CvPitItem> makeItem(AutoRef<Processor::BrowserItem> point) override {
    return std::make_unique<CvPitItem>(Query<DaProcessor::ArchivePit>(point.get()));
  }

 private:
  AutoRef<DaProcessor::ImageArchive> archive_;
};

}  // namespace

// ---- The proxy.

Processor::InterfaceRef AbstractProxyInterface::QueryInterface(Processor::InterfaceId id) {
  if (id == Id) return this;
  return object_ ? object_->QueryInterface(id) : nullptr;
}

TreeRelation AbstractProxyInterface::GetRelation(Processor::CompareTree* other) {
  const AutoRef<AbstractProxyInterface> proxy = Query<AbstractProxyInterface>(other);
  Processor::Interface* theirs = proxy ? proxy->object() : other;
  if (const AutoRef<Processor::CompareTree> tree = Query<Processor::CompareTree>(object_.get())) {
    const AutoRef<Processor::CompareTree> their_tree = Query<Processor::CompareTree>(theirs);
    return their_tree ? tree->GetRelation(their_tree.get()) : TreeRelation::kUnrelated;
  }
  const AutoRef<Processor::Compare> equal = Query<Processor::Compare>(object_.get());
  const AutoRef<Processor::Compare> their_equal = Query<Processor::Compare>(theirs);
  return equal && their_equal && equal->IsSame(their_equal.get()) ? TreeRelation::kSame
                                                                  : TreeRelation::kUnrelated;
}

// ---- Items.

CvPitItem::CvPitItem(AutoRef<DaProcessor::ArchivePit> pit)
    : CvBrowserWrapItem(pit ? MakeRef<AbstractProxyInterface>(pit) : ModelRef()) {
  if (pit) setData(pit->GetTime());
}

CvPitItem::CvPitItem(ModelRef proxy) : CvBrowserWrapItem(std::move(proxy)) {
  if (const AutoRef<DaProcessor::ArchivePit> point = pit()) setData(point->GetTime());
}

std::unique_ptr<CvBrowserItem> CvPitItem::clone() const {
  return std::make_unique<CvPitItem>(*this);
}

AutoRef<DaProcessor::ArchivePit> CvPitItem::pit() const {
  return Query<DaProcessor::ArchivePit>(object());
}

bool CvPitItem::columnText(int column, Processor::String& out) const {
  return object() && text(column, out);
}

// ---- The browser.

CvPitsBrowser::CvPitsBrowser(UiApp* app, AutoRef<DaProcessor::ImageArchive> archive)
    : CvBrowserWrap(app, MakeRef<DaProcessor::PitsBrowser>()), archive_(std::move(archive)) {
  setRoot(CvPitItem());
}

CvPitsBrowser::~CvPitsBrowser() = default;

std::unique_ptr<CvBrowser::iterator> CvPitsBrowser::createOwnIterator(
    const CvBrowserItem& parent, const CvBrowserProviders* providers, uint32_t /*flags*/) {
  if (!model()) return nullptr;
  return std::make_unique<CvPitsIterator>(parent, providers, AutoRef(model()), archive_);
}

std::unique_ptr<CvPitItem> findPit(CvPitsBrowser& browser, int32_t number) {
  const CvBrowserItem* root = browser.getRoot();
  if (!root) return nullptr;
  std::unique_ptr<CvPitItem> last;
  for (auto walk = browser.createIterator(root); walk && walk->isValid(); walk->next()) {
    const auto* item = dynamic_cast<const CvPitItem*>(walk->current());
    if (!item) continue;
    last = std::make_unique<CvPitItem>(*item);
    const AutoRef<DaProcessor::ArchivePit> point = item->pit();
    if (point && point->GetNumber() == number) return last;
  }
  return last;
}
