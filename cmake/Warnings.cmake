# Our own code builds warning-free; third-party headers are included as system headers. The
# resource compiler of the Windows build takes none of these options.
function(updater_warnings target)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-Werror>")
endfunction()
