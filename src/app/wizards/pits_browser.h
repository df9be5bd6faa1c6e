// The points in time of one archive as items of a browser, for the lists of points: an item for
// each point, the oldest first, with its date and time, its description, and its time as the key
// by which lists sort it.
//
//   auto points = MakeRef<CvPitsBrowser>(app, archive);
//   std::unique_ptr<CvPitItem> chosen = findPit(*points, -1);  // the newest point
#pragma once

#include <cstdint>
#include <memory>

#include "gui/browser/browser_wrap.h"
#include "operations/backup/image_archive.h"
#include "operations/backup/pits_browser.h"

// Stands for another object: it answers its own identifier and passes every other question to the
// object it holds, so that a point's own interfaces are reached through it.
class AbstractProxyInterface
    : public Processor::Iface<AbstractProxyInterface, 0x96B84801, Processor::CompareTree> {
 public:
  explicit AbstractProxyInterface(Processor::AutoRef<Processor::Interface> object)
      : object_(std::move(object)) {}

  Processor::InterfaceRef QueryInterface(Processor::InterfaceId id) override;
  // The held object's relation to the other's, else whether the two are equal.
  Processor::TreeRelation GetRelation(Processor::CompareTree* other) override;

  Processor::Interface* object() const { return object_.get(); }

 private:
  Processor::AutoRef<Processor::Interface> object_;
};

// A point, or, without one, the root above every point.
class CvPitItem : public CvBrowserWrapItem<AbstractProxyInterface> {
  UI_CLASS(CvPitItem);

 public:
  using ModelType = AbstractProxyInterface;

  CvPitItem() = default;
  // The key is the point's time.
  explicit CvPitItem(Processor::AutoRef<DaProcessor::ArchivePit> pit);
  explicit CvPitItem(ModelRef proxy);
  CvPitItem(const CvPitItem& other) = default;

  std::unique_ptr<CvBrowserItem> clone() const override;
  // The root holds the points; a point holds nothing.
  bool isContainer() const override { return !object(); }

  Processor::AutoRef<DaProcessor::ArchivePit> pit() const;
  // The point's text of that column: 0 its date and time, 1 its description. False without one.
  bool columnText(int column, Processor::String& out) const;
  // The time of the point, seconds since 1970, or 0.
  uint32_t time() const { return static_cast<uint32_t>(getData()); }
};

class CvPitsBrowser : public CvBrowserWrap<DaProcessor::PitsBrowser, CvPitItem> {
  UI_CLASS(CvPitsBrowser);

 public:
  // The points of the archive; without one, those of the image whose computer the engine has
  // selected.
  explicit CvPitsBrowser(UiApp* app, Processor::AutoRef<DaProcessor::ImageArchive> archive = {});
  ~CvPitsBrowser() override;

  // The texts are the wrap's: the point's time, its description, and for the type nothing.
  std::unique_ptr<iterator> createOwnIterator(const CvBrowserItem& parent,
                                              const CvBrowserProviders* providers,
                                              uint32_t flags) override;

  DaProcessor::ImageArchive* archive() const { return archive_.get(); }

 private:
  CvPitsBrowser() : CvPitsBrowser(nullptr) {}

  Processor::AutoRef<DaProcessor::ImageArchive> archive_;
};

// The point with that number (ArchivePit::GetNumber) among the root's children; else the last
// point; null when there is none.
std::unique_ptr<CvPitItem> findPit(CvPitsBrowser& browser, int32_t number);
