# Writes <CONTENT_DIR>/fingerprint.json, the content fingerprint of the built content folder:
# every file below it (but the fingerprint itself) with its SHA-1, in name order, and a master
# hash over that list. Run with: cmake -DCONTENT_DIR=<dir> -P content_fingerprint.cmake
if(NOT CONTENT_DIR)
  message(FATAL_ERROR "CONTENT_DIR is not set")
endif()
file(GLOB_RECURSE files RELATIVE ${CONTENT_DIR} ${CONTENT_DIR}/*)
list(REMOVE_ITEM files fingerprint.json)
list(SORT files)
set(entries "")
set(listing "")
foreach(name IN LISTS files)
  file(SHA1 ${CONTENT_DIR}/${name} sha)
  string(APPEND listing "${name}:${sha}\n")
  if(entries)
    string(APPEND entries ",\n")
  endif()
  string(APPEND entries "    {\"file\": \"${name}\", \"sha\": \"${sha}\"}")
endforeach()
string(SHA1 master "${listing}")
file(WRITE ${CONTENT_DIR}/fingerprint.json.tmp
  "{\n  \"sha\": \"${master}\",\n  \"version\": \"1.0.0\",\n  \"files\": [\n${entries}\n  ]\n}\n")
file(RENAME ${CONTENT_DIR}/fingerprint.json.tmp ${CONTENT_DIR}/fingerprint.json)
