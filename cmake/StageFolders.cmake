# Copies the repository's Config/ and Content/ into a staged project folder.
foreach(_d Config Content)
  if(EXISTS "${SRC}/${_d}")
    file(COPY "${SRC}/${_d}/" DESTINATION "${DST}/${_d}")
  endif()
endforeach()
