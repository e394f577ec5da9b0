# cmake -DSITE=<site folder> -DTEMPLATE=<sw.js> -P web_sw.cmake
# Writes SITE/sw.js: the service worker with the list of the site's files
# and a hash of their names and contents, which names its cache. Run after
# every other file of the site is in place.
# (The compressed copies are the host's business: the browser keeps what it
# was sent, unpacked.)
file(GLOB_RECURSE files RELATIVE "${SITE}" "${SITE}/*")
list(REMOVE_ITEM files sw.js)
list(FILTER files EXCLUDE REGEX "\\.(gz|br)$")
list(SORT files)
set(all "")
set(list "")
foreach(name IN LISTS files)
  file(SHA256 "${SITE}/${name}" h)
  string(APPEND all "${name}\n${h}\n")
  string(REPLACE "\\" "\\\\" quoted "${name}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(APPEND list "\n  \"${quoted}\",")
endforeach()
string(SHA256 hash "${all}")
string(SUBSTRING "${hash}" 0 16 PW_SITE_HASH)
set(PW_SITE_FILES "${list}\n")
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
