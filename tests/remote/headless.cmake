# The BMP writer and the failures both frame writers share.
if(NOT HALVANE_TESTS)
  return()
endif()
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
halvane_test(image_writers_bmp_test LABEL headless
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_writers_bmp_test.cpp
  LIBS halvane_remote PNG::PNG ZLIB::ZLIB)
