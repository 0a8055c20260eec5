# cmake -DSOURCE=dir -DDEST=dir -P CopyIfMissing.cmake: copies each .ini file of
# SOURCE into DEST unless a file of that name is already there.
file(MAKE_DIRECTORY ${DEST})
file(GLOB files ${SOURCE}/*.ini)
foreach(file ${files})
  get_filename_component(name ${file} NAME)
  if(NOT EXISTS ${DEST}/${name})
    file(COPY ${file} DESTINATION ${DEST})
  endif()
endforeach()
