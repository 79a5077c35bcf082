# The window-library table, its recording fake, the clock and the colour
# profiles. The window group runs inside a virtual X server.
set(rltable_dir ${CMAKE_CURRENT_LIST_DIR}/backend)
halvane_test(rltable_test LABEL rltable
  SOURCES ${rltable_dir}/raylib_table_test.cpp ${rltable_dir}/lcd_profile_test.cpp
  LIBS halvane_fake_raylib halvane_host)
halvane_test(rltable_window_test LABEL rltable NO_DISCOVER
  SOURCES ${rltable_dir}/raylib_window_test.cpp
  LIBS halvane_host halvane_gl_driver_pin)
halvane_test_window(window LABEL rltable EXE rltable_window_test
  ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/hostlib/lsan.supp")
halvane_benchmark(lcd_bench SOURCES ${rltable_dir}/lcd_bench.cpp LIBS halvane_host)
