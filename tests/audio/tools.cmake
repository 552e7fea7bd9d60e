# The programs of the sound-server test and benchmark: a player that goes through PlaySoundA and
# the product's PulseAudioOut (without the Qt backend) and a monitor recorder.
# Included by tests/audio and bench; defined once.
if(NOT TARGET blr_audio_play)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BLR_AUDIO_PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple libpulse)
  set(_audio_dir "${PROJECT_SOURCE_DIR}/tests/audio")

  add_executable(blr_audio_play "${_audio_dir}/play_main.cpp")
  target_link_libraries(blr_audio_play PRIVATE blr_pulse blr_sound)

  add_executable(blr_audio_record "${_audio_dir}/record_main.cpp")
  target_link_libraries(blr_audio_record PRIVATE PkgConfig::BLR_AUDIO_PULSE_SIMPLE)

  set_target_properties(blr_audio_play blr_audio_record PROPERTIES
                        RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/audio")
endif()
