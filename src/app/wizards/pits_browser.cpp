#include "app/wizards/pits_browser.h"

#include "engine/core/da_api.h"

UI_DEFINE_CLASS(CvPitItem, CvBrowserItem);
UI_DEFINE_CLASS(CvPitsBrowser, CvBrowser);

namespace {

using Processor::AutoRef;
using Processor::MakeRef;
using Processor::Query;
using Processor::TreeRelation;

// The column of the type text, which points leave empty.
constexpr int kExtraColumn = 4;

// The points of the archive, or of the image whose computer the engine has selected, as items
// under `parent`.
class CvPitsIterator : public CvBrowserIterator {
 public:
  CvPitsIterator(const CvBrowserItem& parent, const CvBrowserProviders* providers,
                 AutoRef<DaProcessor::PitsBrowser> model,
                 AutoRef<DaProcessor::ImageArchive> archive)
      : CvBrowserIterator(parent, providers),
        model_(std::move(model)),
        archive_(std::move(archive)) {}

  bool first() override {
    if (!ensure()) startMounts();
    return true;
  }
  void next() override {
    if (walk_ && walk_->IsValid()) {
      walk_->Next();
      cached.reset();
      if (walk_->IsValid()) return;
    }
    CvBrowserIterator::next();
  }

 protected:
  bool ownValid() override { return ensure(); }
  void fetchCurrent() override {
    if (!walk_ || !walk_->IsValid()) return CvBrowserIterator::fetchCurrent();
    const AutoRef<Processor::Interface> point = walk_->Current();
    auto item = std::make_unique<CvPitItem>(Query<DaProcessor::ArchivePit>(point.get()));
    item->setKey(parent().getKey());
    item->setCachedParent(parent().clone());
    cached = std::move(item);
  }

 private:
  // Only the root has children: a point has none.
  bool ensure() {
    if (!started_) {
      started_ = true;
      const auto* item = dynamic_cast<const CvPitItem*>(&parent());
      if (model_ && item && !item->object()) {
        if (archive_) {
          walk_ = model_->CreateIteratorFor(archive_.get());
        } else if (const uint32_t computer = da_api_get(DaId::computer);
                   computer != 0 && da_api_get(DaId::computer_archive)) {
          walk_ = std::make_unique<DaProcessor::PitsIteratorRegular>(computer);
        }
      }
    }
    return walk_ && walk_->IsValid();
  }

  AutoRef<DaProcessor::PitsBrowser> model_;
  AutoRef<DaProcessor::ImageArchive> archive_;
  std::unique_ptr<Processor::Browser::Iterator> walk_;
  bool started_ = false;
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
  if (!object()) return false;
  const AutoRef<Processor::TextInterface> texts = Query<Processor::TextInterface>(object());
  if (!texts) return false;
  return texts->GetText(column, out, 0);
}

// ---- The browser.

CvPitsBrowser::CvPitsBrowser(UiApp* app, AutoRef<DaProcessor::ImageArchive> archive)
    : CvBrowserWrap(app, MakeRef<DaProcessor::PitsBrowser>()), archive_(std::move(archive)) {
  setRoot(CvPitItem());
}

CvPitsBrowser::~CvPitsBrowser() = default;

namespace {

UiString columnOf(const CvBrowserItem& item, int column) {
  const auto* point = dynamic_cast<const CvPitItem*>(&item);
  Processor::String text;
  if (!point || !point->columnText(column, text)) return {};
  return UiString(text);
}

}  // namespace

UiString CvPitsBrowser::getText(const CvBrowserItem& item) {
  return columnOf(item, DaProcessor::kPitColumnTime);
}

UiString CvPitsBrowser::getLabel(const CvBrowserItem& item) {
  return columnOf(item, DaProcessor::kPitColumnDescription);
}

UiString CvPitsBrowser::getTypeText(const CvBrowserItem& item) {
  return columnOf(item, kExtraColumn);
}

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
