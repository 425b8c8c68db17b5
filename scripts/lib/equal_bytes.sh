# The cross-target equality check of scripts/test.sh (sourced): runs every line of scripts/equal_bytes.txt
# under the native and the ARMv7-A builds and compares the outputs byte for byte. Returns non-zero when a
# run fails or two outputs differ.
trim() {
  local v=$1
  v=${v#"${v%%[![:space:]]*}"}
  echo "${v%"${v##*[![:space:]]}"}"
}

equal_bytes_check() {
  local list=scripts/equal_bytes.txt work=build/equal_bytes status=0
  mkdir -p "${work}"
  while IFS='|' read -r name program make_args run_args make_program; do
    name=$(trim "${name}")
    if [ -z "${name}" ] || [ "${name:0:1}" = "#" ]; then continue; fi
    program=$(trim "${program}")
    make_program=$(trim "${make_program}")
    [ -n "${make_program}" ] || make_program=${program}
    local in="${work}/${name}.input" native_out="${work}/${name}.native" arm_out="${work}/${name}.armv7"
    local make=${make_args//@IN@/${in}} native_run arm_run
    native_run=${run_args//@IN@/${in}}
    arm_run=${native_run//@OUT@/${arm_out}}
    native_run=${native_run//@OUT@/${native_out}}
    rm -f "${in}" "${native_out}" "${arm_out}"
    # shellcheck disable=SC2086
    if [ -n "$(trim "${make}")" ] && ! "build/native/${make_program}" ${make} >/dev/null; then
      echo "equal bytes: ${name}: making the input failed"
      status=1
      continue
    fi
    # shellcheck disable=SC2086
    if ! "build/native/${program}" ${native_run} >/dev/null ||
      ! qemu-arm -L /usr/arm-linux-gnueabihf "build/armv7/${program}" ${arm_run} >/dev/null; then
      echo "equal bytes: ${name}: a run failed"
      status=1
      continue
    fi
    if cmp -s "${native_out}" "${arm_out}"; then
      echo "equal bytes: ${name}: native and armv7 outputs agree ($(stat -c %s "${native_out}") bytes)"
    else
      echo "equal bytes: ${name}: native and armv7 outputs DIFFER: $(cmp "${native_out}" "${arm_out}" 2>&1 | head -1)"
      status=1
    fi
  done <"${list}"
  return ${status}
}

# The programs of the list, for building them in both trees.
equal_bytes_programs() {
  local name program make_args run_args make_program
  while IFS='|' read -r name program make_args run_args make_program; do
    name=$(trim "${name}")
    if [ -n "${name}" ] && [ "${name:0:1}" != "#" ]; then
      basename "$(trim "${program}")"
      make_program=$(trim "${make_program}")
      if [ -n "${make_program}" ]; then basename "${make_program}"; fi
    fi
  done <scripts/equal_bytes.txt | sort -u
}
