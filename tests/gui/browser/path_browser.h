// A browser over a tree of paths written in the test, such as u"/a/b": a folder contains every
// path that begins with its own and a slash.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/browser/browser.h"

namespace browser_test {

// An item is a path plus a folder flag. Name, relation and hash are worked out from the path and
// the key; the flag takes no part, so "/a" as a folder and "/a" as a leaf are the same item.
class PathItem : public CvBrowserItem {
 public:
  explicit PathItem(std::u16string path, bool folder = false)
      : path_(std::move(path)), folder_(folder) {}
  PathItem(const PathItem& other) = default;

  const std::u16string& path() const { return path_; }
  // Takes what follows the last slash: "/a/b" gives "b" and "/" gives an empty name. Without a
  // slash, rfind returns npos, npos + 1 wraps to 0, and the whole path is the name.
  UiString getName() const override { return path_.substr(path_.rfind(u'/') + 1); }
  UiString getPath() const override { return path_; }
  // The answer is one-way: "/a" contains "/a/b", but "/a/b" asked about "/a" says unrelated.
  CvRelation relation(const CvBrowserItem& other) const override {
    const auto* path = dynamic_cast<const PathItem*>(&other);
    if (!path || path->getKey() != getKey()) return REL_UNRELATED;
    if (path->path_ == path_) return REL_SAME;
    // The added slash keeps "/a" from containing "/ab". The root already ends in one, and "//"
    // would match no child.
    const std::u16string prefix = path_ == u"/" ? u"/" : path_ + u"/";
    return path->path_.starts_with(prefix) ? REL_CONTAINS : REL_UNRELATED;
  }
  size_t hashKey() const override { return std::hash<std::u16string>{}(path_) ^ getKey(); }
  std::unique_ptr<CvBrowserItem> clone() const override {
    return std::make_unique<PathItem>(*this);
  }
  bool isContainer() const override { return folder_; }

 private:
  std::u16string path_;
  bool folder_;
};

class PathBrowser : public CvBrowser {
 public:
  // `tree` lists each folder's children by name; a name that is itself a key is a folder.
  PathBrowser(UiApp* app, std::map<std::u16string, std::vector<std::u16string>> tree)
      : CvBrowser(app), tree_(std::move(tree)) {
    // Must stay in the body: item() reads tree_, which is initialised only after the base class.
    setRoot(item(u"/"));
  }

  PathItem item(const std::u16string& path) const { return PathItem(path, tree_.contains(path)); }
  // What a later listing of the folder finds.
  void setChildren(const std::u16string& folder, std::vector<std::u16string> names) {
    tree_[folder] = std::move(names);
  }
  UiString getText(const CvBrowserItem& item) override { return item.getName(); }
  UiString getLabel(const CvBrowserItem& item) override { return item.getName(); }
  int lists = 0;  // how many own listings were made

 protected:
  std::unique_ptr<iterator> createOwnIterator(const CvBrowserItem& parent,
                                              const CvBrowserProviders* providers,
                                              uint32_t) override {
    const auto found = tree_.find(std::u16string(parent.getPath().view()));
    if (found == tree_.end()) return nullptr;
    ++lists;
    std::vector<PathItem> children;
    for (const auto& name : found->second) {
      // Under the root a child is "/a", not "//a"; under "/a" it is "/a/b".
      children.push_back(item(found->first == u"/" ? u"/" + name : found->first + u"/" + name));
    }
    return std::make_unique<Walk>(parent, providers, std::move(children));
  }

 private:
  // Walks its own copy of the children, so a later setChildren() leaves a running walk alone. Once
  // they run out, the base class takes over.
  class Walk : public CvBrowserIterator {
   public:
    Walk(const CvBrowserItem& parent, const CvBrowserProviders* providers,
         std::vector<PathItem> children)
        : CvBrowserIterator(parent, providers), children_(std::move(children)) {}
    bool first() override {
      at_ = 0;
      cached.reset();
      // An empty folder has no own child to stop at, so the mounts start at once.
      if (!ownValid()) startMounts();
      return true;
    }
    void next() override {
      if (ownValid()) ++at_;
      CvBrowserIterator::next();
    }

   protected:
    bool ownValid() override { return at_ < children_.size(); }
    void fetchCurrent() override {
      if (ownValid()) {
        cached = children_[at_].clone();
      } else {
        CvBrowserIterator::fetchCurrent();
      }
    }

   private:
    std::vector<PathItem> children_;
    size_t at_ = 0;
  };

  std::map<std::u16string, std::vector<std::u16string>> tree_;
};

}  // namespace browser_test
