#
# Fails when an object of a firmware image has a section that UEFI firmware
# would not honour: .CRT$* (static initialisers) or .tls (thread-local
# storage). The objects are checked because the linker folds .CRT into .rdata.
# Run as: cmake -DREADOBJ=... -DFILES="a.obj|b.obj" -P FirmwareSections.cmake
#
string(REPLACE "|" ";" files "${FILES}")
foreach(file IN LISTS files)
  execute_process(COMMAND ${READOBJ} --sections ${file} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the sections of ${file}")
  endif()
  if(sections MATCHES "Name: (\\.CRT|\\.tls)")
    message(FATAL_ERROR "${file} has a ${CMAKE_MATCH_1} section: firmware code must not need static initialisation")
  endif()
endforeach()
