# Read by CPack for each generator: the zip unpacks into a folder of its
# own; the installer puts the files straight into the folder chosen.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
