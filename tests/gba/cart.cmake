# Cartridge devices: ROM block remap, GPIO port, gyro, solar sensor,
# real-time clock, and the bus state payload that carries the clock and remap.
set(cart_dir ${CMAKE_CURRENT_LIST_DIR}/cart)

halvane_test(gba_cart_test LABEL cart
  SOURCES ${cart_dir}/rom_remap_test.cpp ${cart_dir}/gpio_port_test.cpp
          ${cart_dir}/gyro_test.cpp ${cart_dir}/solar_sensor_test.cpp
          ${cart_dir}/rtc_test.cpp ${cart_dir}/civil_time_test.cpp
          ${cart_dir}/bus_state_test.cpp ${cart_dir}/cart_env_test.cpp
  LIBS halvane_gba
  TIMEOUT 300)

# Switches read from the environment: one process per value.
halvane_test_process(rtc_epoch_0 LABEL cart EXE gba_cart_test FILTER RtcEpochEnv.*
  ENV TOVISH_RTC_EPOCH=0)
halvane_test_process(rtc_off LABEL cart EXE gba_cart_test FILTER RtcOffEnv.*
  ENV TOVISH_RTC_OFF=1)
halvane_test_process(rtc_off_empty LABEL cart EXE gba_cart_test FILTER RtcOffEnv.*
  ENV TOVISH_RTC_OFF=)
halvane_test_process(rtc_trace LABEL cart EXE gba_cart_test FILTER RtcTraceEnv.*
  ENV TOVISH_TRACE_RTC=1)
foreach(v IN ITEMS 255 0 0x80 300 abc -1)
  halvane_test_process(solar_fixed_${v} LABEL cart EXE gba_cart_test FILTER SolarFixedEnv.*
    ENV TOVISH_SOLAR_FIXED=${v})
endforeach()
halvane_test_process(solar_off LABEL cart EXE gba_cart_test FILTER SolarOffEnv.*
  ENV TOVISH_SOLAR_OFF=0)
foreach(v IN ITEMS sweep 100 0x7FFF -5000 junk)
  halvane_test_process(gyro_test_${v} LABEL cart EXE gba_cart_test FILTER GyroTestEnv.*
    ENV HALVANE_GYRO_TEST=${v})
endforeach()
halvane_test_process(gyro_test_empty LABEL cart EXE gba_cart_test FILTER GyroTestEnv.*
  ENV HALVANE_GYRO_TEST=)

halvane_fuzz_target(rtc_state SOURCES ${cart_dir}/rtc_state_fuzz.cpp LIBS halvane_gba)
halvane_fuzz_target(rom_remap_state SOURCES ${cart_dir}/rom_remap_state_fuzz.cpp LIBS halvane_gba)
halvane_fuzz_target(bus_state SOURCES ${cart_dir}/bus_state_fuzz.cpp LIBS halvane_gba)
