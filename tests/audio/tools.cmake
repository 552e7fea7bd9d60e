# The player of the sound-server test and benchmark: it goes through PlaySoundA and the program's
# audio outputs (without the Qt backend). Included by tests/audio and bench; defined once.
if(NOT TARGET blr_audio_play)
  add_executable(blr_audio_play "${PROJECT_SOURCE_DIR}/tests/audio/play_main.cpp")
  target_link_libraries(blr_audio_play PRIVATE blr_pulse blr_sound)
  set_target_properties(blr_audio_play PROPERTIES
                        RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/audio")
endif()
