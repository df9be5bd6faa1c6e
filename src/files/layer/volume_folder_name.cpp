#include "files/layer/volume_folder_name.h"

#include "files/layer/file_names.h"

void StripForbiddenChars(std::u16string& text) { std::erase_if(text, IsForbiddenInName); }

std::u16string MakeVolumeFolderName(std::u16string name, std::u16string long_name,
                                    std::u16string label) {
  for (std::u16string* text : {&name, &long_name, &label}) StripForbiddenChars(*text);
  if (!long_name.empty() && long_name != name) return long_name;
  if (label.empty() && name.size() <= 1) label = u"Drive";
  if (label.empty()) return name;
  return name.empty() ? label : label + u'(' + name + u')';
}
