# Install rules of libzvvideoprocess.so for a host application:
#   <prefix>/lib/libzvvideoprocess.so
#   <prefix>/include/zvvideoprocess/      the public headers of include/
#   <prefix>/lib/cmake/zvvideoprocess/    the CMake package (find_package(zvvideoprocess CONFIG) gives the
#                                         imported target zvvideoprocess::zvvideoprocess) and its version file
#   <prefix>/lib/pkgconfig/zvvideoprocess.pc
# `cmake --install <build dir> --prefix <dir>` puts them under <dir>; the CMake package and the pkg-config
# file find the library relative to their own place, so an installed tree can be moved or copied into an
# application's build (an NDK project, for example) as a whole.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VNR_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/zvvideoprocess)
set(VNR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zvvideoprocess)
set(VNR_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The library keeps its plain name, without a version suffix: Android loads and packages shared objects
# by that name only.
target_include_directories(zvvideoprocess INTERFACE $<INSTALL_INTERFACE:${VNR_INSTALL_INCLUDEDIR}>)
install(TARGETS zvvideoprocess EXPORT zvvideoprocessTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
file(GLOB VNR_PUBLIC_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/include/*.h)
install(FILES ${VNR_PUBLIC_HEADERS} DESTINATION ${VNR_INSTALL_INCLUDEDIR})

install(EXPORT zvvideoprocessTargets NAMESPACE zvvideoprocess:: DESTINATION ${VNR_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/zvvideoprocessConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/zvvideoprocessConfig.cmake
                              INSTALL_DESTINATION ${VNR_INSTALL_CMAKEDIR})
# The version file also refuses a consumer of another pointer width (an x86-64 build finding the ARM copy).
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zvvideoprocessConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/zvvideoprocessConfig.cmake ${CMAKE_BINARY_DIR}/zvvideoprocessConfigVersion.cmake
        DESTINATION ${VNR_INSTALL_CMAKEDIR})

# pkg-config: the prefix is found from the file's own folder (${pcfiledir}), as the CMake package does.
file(RELATIVE_PATH VNR_PC_TO_PREFIX /${VNR_INSTALL_PKGCONFIGDIR} /)
string(REGEX REPLACE "/$" "" VNR_PC_TO_PREFIX "${VNR_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/zvvideoprocess.pc.in ${CMAKE_BINARY_DIR}/zvvideoprocess.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zvvideoprocess.pc DESTINATION ${VNR_INSTALL_PKGCONFIGDIR})
