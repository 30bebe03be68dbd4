# Writes the Basic module of our office routines into a C++ header, as one string: the module file
# stays the source of truth. Called at build time with -DINPUT=<.bas> -DOUTPUT=<.h>.
file(READ "${INPUT}" basic)
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
     "// Made from ${name} by embed_routines.cmake: edit the module, not this file.\n"
     "#pragma once\n"
     "namespace office::lo {\n"
     "inline constexpr char kRoutinesSource[] = R\"blankor_basic(${basic})blankor_basic\";\n"
     "}  // namespace office::lo\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
