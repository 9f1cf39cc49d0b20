# The demo's voices: espeak-ng speaks each line of voices.txt into
# ${DEMO_SRC}/wav/NAME.wav (16-bit mono PCM at 22050 Hz, peaks near full
# scale). The three letters that begin a name pick the speaker.
set(DEMO_VOICES)
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/voices.txt voice_lines ENCODING UTF-8)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/voices.txt)
foreach(line ${voice_lines})
  if(line MATCHES "^#" OR NOT line MATCHES "\\|")
    continue()
  endif()
  string(FIND "${line}" "|" bar)
  string(SUBSTRING "${line}" 0 ${bar} name)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${line}" ${from} -1 reading)
  string(SUBSTRING "${name}" 0 3 who)
  # Yuki and Aoi are two young women, Ren a young man, Mio a girl, "you"
  # the player's own lines; the narrator speaks lower and slower.
  if(who STREQUAL "yuk")
    set(voice ja+f3 -p 65 -s 150)
  elseif(who STREQUAL "aoi")
    set(voice ja+f2 -p 55 -s 145)
  elseif(who STREQUAL "ren")
    set(voice ja+m3 -p 45 -s 150)
  elseif(who STREQUAL "you")
    set(voice ja+m1 -p 50 -s 150)
  elseif(who STREQUAL "mio")
    set(voice ja+f4 -p 80 -s 160)
  else()
    set(voice ja -p 40 -s 140)
  endif()
  set(out ${DEMO_SRC}/wav/${name}.wav)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DEMO_SRC}/wav
    COMMAND espeak-ng -v ${voice} -a 140 -w ${out} ${reading}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/voices.txt VERBATIM)
  list(APPEND DEMO_VOICES ${out})
endforeach()
