# The PNG writer, checked byte by byte and decoded with libpng.
if(NOT HALVANE_TESTS)
  return()
endif()
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
halvane_test(image_writers_test LABEL compose
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_writers_test.cpp
  LIBS halvane_remote halvane_ppu_fixture_png PNG::PNG ZLIB::ZLIB)
