# Builds the library archive compiled into the program: folder entries come
# before the files inside them, in a fixed order.
#   cmake -DLUA_SHARE=... -DRUVO_DIR=... -DSTAGE=... -DOUT=... -DZIP=... -P make_luazip.cmake
set(socket_files ftp.lua headers.lua http.lua ltn12.lua mbox.lua mime.lua smtp.lua socket.lua tp.lua url.lua)
set(comp_files button.lua cell.lua checkbox.lua checkbox_list.lua dropdown.lua grid_select.lua
    progress.lua radio.lua tab_bar.lua tab_page.lua)

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/lpeg ${STAGE}/socket ${STAGE}/ssl ${STAGE}/ruvo/comp)

# Debian's module folders hold links into shared folders: copy the contents.
function(copy_content from to)
  if(NOT EXISTS ${from})
    message(FATAL_ERROR "missing ${from}")
  endif()
  configure_file(${from} ${to} COPYONLY)
endfunction()

copy_content(${LUA_SHARE}/re.lua ${STAGE}/lpeg/re.lua)
foreach(f ${socket_files})
  if(EXISTS ${LUA_SHARE}/socket/${f})
    copy_content(${LUA_SHARE}/socket/${f} ${STAGE}/socket/${f})
  else()
    copy_content(${LUA_SHARE}/${f} ${STAGE}/socket/${f})
  endif()
endforeach()
copy_content(${LUA_SHARE}/ssl/https.lua ${STAGE}/ssl/https.lua)
copy_content(${LUA_SHARE}/ssl.lua ${STAGE}/ssl/ssl.lua)
foreach(f ${comp_files})
  file(COPY ${RUVO_DIR}/comp/${f} DESTINATION ${STAGE}/ruvo/comp)
endforeach()
file(COPY ${RUVO_DIR}/utils.lua ${RUVO_DIR}/ruvo.lua DESTINATION ${STAGE}/ruvo)

set(entries lpeg/ lpeg/re.lua socket/)
foreach(f ${socket_files})
  list(APPEND entries socket/${f})
endforeach()
list(APPEND entries ssl/ ssl/https.lua ssl/ssl.lua ruvo/ ruvo/comp/)
foreach(f ${comp_files})
  list(APPEND entries ruvo/comp/${f})
endforeach()
list(APPEND entries ruvo/utils.lua ruvo/ruvo.lua)

file(REMOVE ${OUT}.tmp)
execute_process(COMMAND ${ZIP} -X -q ${OUT}.tmp ${entries}
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zip failed (${rc})")
endif()
file(RENAME ${OUT}.tmp ${OUT})
