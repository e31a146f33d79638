# Shows Doxygen's warnings in the build's output; the build goes on.
if(EXISTS "${LOG}")
  file(READ "${LOG}" text)
  if(NOT text STREQUAL "")
    message(WARNING "the API reference is incomplete:\n${text}")
  endif()
endif()
