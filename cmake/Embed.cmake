# inkleaf_embed(<target> <name> <file>)
# Embeds <file> into <target> (assembler .incbin, so large files cost nothing
# at compile time). Code reaches the bytes through
#   namespace inkleaf::embedded { std::string_view <name>(); }
function(inkleaf_embed target name file)
  get_filename_component(abs "${file}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded_${name}.cpp")
  file(WRITE "${out}.in"
"// Generated: embeds ${abs}
#include <string_view>
__asm__(\".section .rodata\\n\"
        \".balign 16\\n\"
        \".local inkleaf_embedded_${name}_begin\\n\"
        \"inkleaf_embedded_${name}_begin:\\n\"
        \".incbin \\\"${abs}\\\"\\n\"
        \".local inkleaf_embedded_${name}_end\\n\"
        \"inkleaf_embedded_${name}_end:\\n\"
        \".byte 0\\n\"
        \".previous\\n\");
extern \"C\" const char inkleaf_embedded_${name}_begin[] __asm__(\"inkleaf_embedded_${name}_begin\");
extern \"C\" const char inkleaf_embedded_${name}_end[] __asm__(\"inkleaf_embedded_${name}_end\");
namespace inkleaf::embedded {
std::string_view ${name}() {
  return std::string_view(inkleaf_embedded_${name}_begin,
                          static_cast<std::size_t>(inkleaf_embedded_${name}_end - inkleaf_embedded_${name}_begin));
}
}
")
  configure_file("${out}.in" "${out}" COPYONLY)
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${abs}")
  target_sources(${target} PRIVATE "${out}")
endfunction()

# inkleaf_add_gtests(<prefix> <libs...> GLOB <pattern>)
# One test executable per *_test.cpp file matched by the pattern.
function(inkleaf_add_gtests prefix)
  cmake_parse_arguments(ARG "" "GLOB" "LIBS;LABELS;ENV" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${ARG_GLOB})
  foreach(src ${tests})
    get_filename_component(stem "${src}" NAME_WE)
    set(exe "${prefix}_${stem}")
    add_executable(${exe} "${src}")
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    add_test(NAME ${exe} COMMAND ${exe} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARG_LABELS)
      set_tests_properties(${exe} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_ENV)
      set_tests_properties(${exe} PROPERTIES ENVIRONMENT "${ARG_ENV}")
    endif()
  endforeach()
endfunction()
