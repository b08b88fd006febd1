# Builds the image generator and paints every image of the resource bundle
# into the build tree; the pictures are compiled into tavrin_core as the
# resource bundle "tavrin_images" (paths :/images/images/<file>).
# A subsystem adds its pictures with one more file in tools/images/painters/.
set(IMAGEGEN_DIR ${CMAKE_SOURCE_DIR}/tools/images)
file(GLOB IMAGE_PAINTERS CONFIGURE_DEPENDS ${IMAGEGEN_DIR}/painters/*.cpp)
add_executable(tavrin_imagegen ${IMAGEGEN_DIR}/imagegen.cpp ${IMAGEGEN_DIR}/imagekit.h ${IMAGE_PAINTERS})
target_include_directories(tavrin_imagegen PRIVATE ${IMAGEGEN_DIR})
target_link_libraries(tavrin_imagegen PRIVATE Qt5::Gui)
set_target_properties(tavrin_imagegen PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools-bin
  AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

# The exchange key of the web exchanges rides sealed at the end of one
# picture: tavrin_keystamp appends it right after the painting.  The key
# file holds the key's Base64 text; a build may name its own.
set(TAVRIN_EXCHANGE_KEY_FILE ${CMAKE_SOURCE_DIR}/tools/keystamp/exchange.key
  CACHE FILEPATH "Base64 text of the 16-byte exchange key carried in the resource picture")
add_executable(tavrin_keystamp ${CMAKE_SOURCE_DIR}/tools/keystamp/keystamp.cpp
  ${CMAKE_SOURCE_DIR}/online/exchangekey.h ${CMAKE_SOURCE_DIR}/online/exchangekey.cpp
  ${CMAKE_SOURCE_DIR}/online/bodyencoding.h ${CMAKE_SOURCE_DIR}/online/bodyencoding.cpp
  ${CMAKE_SOURCE_DIR}/common/storefiles.h ${CMAKE_SOURCE_DIR}/common/storefiles.cpp)
target_include_directories(tavrin_keystamp PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(tavrin_keystamp PRIVATE Qt5::Core tavrin_base)
set_target_properties(tavrin_keystamp PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools-bin
  AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

set(IMAGES_OUT ${CMAKE_BINARY_DIR}/generated/images)
set(IMAGES_QRC ${IMAGES_OUT}/images.qrc)
set(IMAGES_CPP ${IMAGES_OUT}/qrc_tavrin_images.cpp)
set(IMAGES_STAMP ${IMAGES_OUT}/images.stamp)
add_custom_command(OUTPUT ${IMAGES_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:tavrin_imagegen> ${IMAGES_OUT}
  COMMAND $<TARGET_FILE:tavrin_keystamp> ${IMAGES_OUT}/images/command_item_select.png ${TAVRIN_EXCHANGE_KEY_FILE}
  COMMAND ${CMAKE_COMMAND} -E touch ${IMAGES_STAMP}
  BYPRODUCTS ${IMAGES_QRC}
  DEPENDS tavrin_imagegen tavrin_keystamp ${TAVRIN_EXCHANGE_KEY_FILE}
  COMMENT "painting the images")
get_target_property(RCC_EXECUTABLE Qt5::rcc IMPORTED_LOCATION)
add_custom_command(OUTPUT ${IMAGES_CPP}
  COMMAND ${RCC_EXECUTABLE} --name tavrin_images -o ${IMAGES_CPP} ${IMAGES_QRC}
  DEPENDS ${IMAGES_STAMP}
  COMMENT "compiling the images")
# tavrin_core is defined in the top folder: the rule lives in a target here
# and the generated source is marked for the library's folder.
add_custom_target(tavrin_images_gen DEPENDS ${IMAGES_CPP})
add_dependencies(tavrin_core tavrin_images_gen)
set_source_files_properties(${IMAGES_CPP} TARGET_DIRECTORY tavrin_core
  PROPERTIES GENERATED ON SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
target_sources(tavrin_core PRIVATE ${IMAGES_CPP})
