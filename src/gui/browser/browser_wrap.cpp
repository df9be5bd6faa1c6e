/*
 * Defines the one class record shared by all CvBrowserWrapItem instantiations.
 */
#include "gui/browser/browser_wrap.h"

const UiMetaClass cvBrowserWrapItemClass("CvBrowserWrapItem<_BrowserItem>",
                                         &CvBrowserItem::metaClass, nullptr, {});
