# cmake -DCOMPILER=<c++> -DSOURCE_DIR=<ports/windows/webview2> -DWORK_DIR=<dir> -P slot_order_rejection.cmake
# Proves that the build's check of the WebView2 declarations bites: the recorded vtables, as they
# are, pass the check; with two slots swapped, or one interface id altered, it fails to compile.
file(READ "${SOURCE_DIR}/slot_order.txt" recorded)

function(check_with name text expected_failure)
  set(dir "${WORK_DIR}/${name}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/slot_order.txt" "${text}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DINPUT=${dir}/slot_order.txt -DOUTPUT=${dir}/webview2_recorded_slots.hpp
            -P "${SOURCE_DIR}/slot_order.cmake"
    RESULT_VARIABLE generated)
  if(NOT generated EQUAL 0)
    message(FATAL_ERROR "${name}: the recorded vtables cannot be read")
  endif()
  execute_process(
    COMMAND "${COMPILER}" -std=c++20 -fsyntax-only -DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00
            -DNOMINMAX -I${dir} -I${SOURCE_DIR} ${SOURCE_DIR}/slot_order_check.cpp
    RESULT_VARIABLE compiled ERROR_VARIABLE diagnostics OUTPUT_QUIET)
  if(expected_failure STREQUAL "")
    if(NOT compiled EQUAL 0)
      message(FATAL_ERROR "${name}: the declarations fail the check:\n${diagnostics}")
    endif()
  elseif(compiled EQUAL 0 OR NOT diagnostics MATCHES "${expected_failure}")
    message(FATAL_ERROR "${name}: expected a failure with \"${expected_failure}\", got ${compiled}:\n${diagnostics}")
  endif()
endfunction()

check_with(as_recorded "${recorded}" "")

string(REPLACE "  31 Reload\n  32 PostWebMessageAsJson\n" "  31 PostWebMessageAsJson\n  32 Reload\n" swapped "${recorded}")
if(swapped STREQUAL recorded)
  message(FATAL_ERROR "the slots to swap are not in the record")
endif()
check_with(swapped "${swapped}" "ICoreWebView2: the declared slots differ from the recorded order")

string(REPLACE "ICoreWebView2Settings2 : ICoreWebView2Settings {ee9a0f68"
               "ICoreWebView2Settings2 : ICoreWebView2Settings {ee9a0f69" altered "${recorded}")
check_with(altered_iid "${altered}" "ICoreWebView2Settings2: declared with another interface id")

string(REPLACE "ICoreWebView2Settings2 : ICoreWebView2Settings {" "ICoreWebView2Settings2 : IUnknown {"
               rebased "${recorded}")
check_with(other_base "${rebased}" "ICoreWebView2Settings2: declared on another base")
