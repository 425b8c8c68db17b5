# Cross build for 32-bit ARMv7-A with VFPv3 and NEON, hard-float ABI, compiled with clang as the phone's
# toolchain does, over the headers, C++ library and linker of Debian's armhf GCC cross packages
# (g++-arm-linux-gnueabihf, binutils-arm-linux-gnueabihf). Test programs run under qemu-arm through
# CMake's cross-compiling emulator hook.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(VNR_ARM_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${VNR_ARM_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${VNR_ARM_TRIPLE})
# The embedded data (.incbin objects) goes through the assembler: it must write ARM objects too.
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_ASM_COMPILER_TARGET ${VNR_ARM_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${VNR_ARM_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The binutils of the cross packages read and write the ARM objects (the symbol check reads the .so).
set(CMAKE_NM ${VNR_ARM_TRIPLE}-nm)
set(CMAKE_AR ${VNR_ARM_TRIPLE}-ar)
set(CMAKE_RANLIB ${VNR_ARM_TRIPLE}-ranlib)
set(CMAKE_OBJCOPY ${VNR_ARM_TRIPLE}-objcopy)
set(CMAKE_STRIP ${VNR_ARM_TRIPLE}-strip)
set(VNR_ARM_FLAGS "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_C_FLAGS_INIT "${VNR_ARM_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VNR_ARM_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "${VNR_ARM_FLAGS}")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${VNR_ARM_TRIPLE})
