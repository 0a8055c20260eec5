# cmake -DDEST=dir -DFILES=a;b -P CopyIfMissing.cmake: copies each file into DEST
# unless a file of that name is already there.
file(MAKE_DIRECTORY ${DEST})
foreach(file ${FILES})
  get_filename_component(name ${file} NAME)
  if(NOT EXISTS ${DEST}/${name})
    file(COPY ${file} DESTINATION ${DEST})
  endif()
endforeach()
