# The install check of scripts/test.sh (sourced): installs the release build and the ARMv7-A build with
# `cmake --install <build dir> --prefix <dir>` into temporary prefixes, then builds the two consumer
# programs of tests/install against each installed copy (one through find_package and the CMake package,
# one through pkg-config and zvvideoprocess.pc) and runs them, natively and under qemu-arm. Each denoises
# one NV21 frame through the public interface and fails unless the noise went down. Also checks that the
# package's version file refuses the ARM copy to an x86-64 build. Returns non-zero on any failure.
install_check_arm_flags=(--target=arm-linux-gnueabihf -march=armv7-a -mfpu=neon -mfloat-abi=hard)

# install_check_consumers NAME PREFIX [toolchain]: builds and runs both consumers against PREFIX.
install_check_consumers() {
  local name=$1 prefix=$2 toolchain=${3:-} work=$4 run=() cc=cc cflags=()
  local cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
  if [ -n "${toolchain}" ]; then
    # A cross build looks for packages inside its sysroot only; the package's folder is named directly.
    cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="${toolchain}" -Dzvvideoprocess_DIR="${prefix}/lib/cmake/zvvideoprocess")
    run=(qemu-arm -L /usr/arm-linux-gnueabihf)
    cc=clang
    cflags=("${install_check_arm_flags[@]}")
  else
    cmake_args+=(-DCMAKE_PREFIX_PATH="${prefix}")
  fi
  echo "install: ${name}: find_package consumer"
  cmake -S tests/install -B "${work}/${name}-cmake" "${cmake_args[@]}" >/dev/null &&
    cmake --build "${work}/${name}-cmake" >/dev/null &&
    "${run[@]}" "${work}/${name}-cmake/denoise_nv21_cmake" || return 1
  echo "install: ${name}: pkg-config consumer"
  local pc=(env PKG_CONFIG_LIBDIR="${prefix}/lib/pkgconfig" pkg-config)
  local flags libdir
  flags=$("${pc[@]}" --cflags --libs zvvideoprocess) && libdir=$("${pc[@]}" --variable=libdir zvvideoprocess) &&
    echo "  pkg-config zvvideoprocess $("${pc[@]}" --modversion zvvideoprocess): ${flags}" || return 1
  # shellcheck disable=SC2086
  "${cc}" "${cflags[@]}" -std=c11 -O2 -Wall -Wextra -Werror tests/install/denoise_nv21.c \
    -o "${work}/${name}-denoise_nv21_pc" ${flags} -lm &&
    LD_LIBRARY_PATH="${libdir}" "${run[@]}" "${work}/${name}-denoise_nv21_pc"
}

install_check() {
  local work status=0
  work=$(mktemp -d "${TMPDIR:-/tmp}/zvvideoprocess-install.XXXXXX")
  for preset in release armv7; do
    cmake --preset "${preset}" >/dev/null && cmake --build --preset "${preset}" -j "${JOBS}" --target zvvideoprocess >/dev/null &&
      cmake --install "build/${preset}" --prefix "${work}/${preset}" >/dev/null || {
      echo "install: installing the ${preset} build failed"
      status=1
    }
  done
  if [ ${status} -eq 0 ]; then
    for f in lib/libzvvideoprocess.so include/zvvideoprocess/zv_process.h lib/pkgconfig/zvvideoprocess.pc \
      lib/cmake/zvvideoprocess/zvvideoprocessConfig.cmake lib/cmake/zvvideoprocess/zvvideoprocessConfigVersion.cmake; do
      for preset in release armv7; do
        [ -f "${work}/${preset}/${f}" ] || {
          echo "install: ${preset}: ${f} missing"
          status=1
        }
      done
    done
    echo "install: installed $(find "${work}/release" -type f | wc -l) files per build:" \
      "$(cd "${work}/release" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')"
    readelf -h "${work}/armv7/lib/libzvvideoprocess.so" | grep -q "Machine: *ARM" || {
      echo "install: the armv7 copy is not an ARM shared object"
      status=1
    }
  fi
  if [ ${status} -eq 0 ]; then
    install_check_consumers native "${work}/release" "" "${work}" || status=1
    install_check_consumers armv7 "${work}/armv7" "${PWD}/cmake/armv7-toolchain.cmake" "${work}" || status=1
    # A 64-bit build must not take the 32-bit ARM copy.
    if cmake -S tests/install -B "${work}/mismatch" -G Ninja \
      -Dzvvideoprocess_DIR="${work}/armv7/lib/cmake/zvvideoprocess" >/dev/null 2>&1; then
      echo "install: an x86-64 build accepted the ARM copy's CMake package"
      status=1
    else
      echo "install: an x86-64 build refuses the ARM copy's CMake package (pointer width)"
    fi
  fi
  rm -rf "${work}"
  return ${status}
}
