# Writes each class record that a source of a gui library defines as {"name", "file"}, one a line.
# cmake -DROOT=<src folder> -DOUTPUT=<file> -P list_class_records.cmake
file(GLOB sources RELATIVE "${ROOT}" "${ROOT}/gui/*/*.cpp")
list(SORT sources)
set(text "")
foreach(source IN LISTS sources)
  file(READ "${ROOT}/${source}" content)
  # A nested class is named with its outer class, as "Outer::Inner".
  string(REGEX MATCHALL "UI_DEFINE_CLASS\\([ \t\r\n]*[A-Za-z_][A-Za-z0-9_:]*" uses "${content}")
  foreach(use IN LISTS uses)
    string(REGEX REPLACE "^UI_DEFINE_CLASS\\([ \t\r\n]*" "" name "${use}")
    string(APPEND text "{\"${name}\", \"${source}\"},\n")
  endforeach()
endforeach()
file(WRITE "${OUTPUT}" "${text}")
