# Compile and link options that keep a Windows program small and self-contained:
# no exceptions or RTTI, unused code dropped, the toolchain's run-time libraries
# linked in statically (so it imports only system DLLs), symbols stripped, and no link
# time stamp in the header, so that the same sources always give the same bytes.
set(SMALL_WINDOWS_COMPILE_OPTIONS -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
                                  -ffunction-sections -fdata-sections)
set(SMALL_WINDOWS_LINK_OPTIONS -static -s -Wl,--gc-sections -Wl,--no-insert-timestamp)

function(small_windows_program target)
  target_compile_options(${target} PRIVATE ${SMALL_WINDOWS_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE ${SMALL_WINDOWS_LINK_OPTIONS})
endfunction()
