# SPDX-License-Identifier: GPL-3.0-or-later
# The training run of a profile-guided build: runs the instrumented
# tarnwick-bench and tarnwick-perft (their searches and counts are the same on
# every run) and copies the profile where the optimised build reads it. Files
# that did not change are left as they were, so an unchanged profile causes no
# recompilation; the stamp changes only when the profile does.
#   cmake -DTRAINING=DIR -DRAW=DIR -DPROFILE=DIR -DSTAMP=FILE -P pgo_train.cmake
# The same instrumented programs give the same profile: no need to run them.
file(SHA256 ${TRAINING}/tarnwick-bench bench_binary)
file(SHA256 ${TRAINING}/tarnwick-perft perft_binary)
set(binaries "${bench_binary} ${perft_binary}")
if(EXISTS ${STAMP} AND EXISTS ${RAW}.binaries)
    file(READ ${RAW}.binaries trained)
    if(trained STREQUAL binaries)
        return()
    endif()
endif()
file(REMOVE_RECURSE ${RAW})
execute_process(COMMAND ${TRAINING}/tarnwick-bench OUTPUT_QUIET RESULT_VARIABLE bench)
execute_process(COMMAND ${TRAINING}/tarnwick-perft 5 OUTPUT_QUIET RESULT_VARIABLE perft)
if(NOT bench EQUAL 0 OR NOT perft EQUAL 0)
    message(FATAL_ERROR "the training run failed (tarnwick-bench ${bench}, tarnwick-perft ${perft})")
endif()
file(GLOB_RECURSE counts RELATIVE ${RAW} ${RAW}/*.gcda)
set(changed FALSE)
foreach(name IN LISTS counts)
    if(NOT EXISTS ${PROFILE}/${name})
        set(changed TRUE)
    else()
        file(SHA256 ${RAW}/${name} new)
        file(SHA256 ${PROFILE}/${name} old)
        if(NOT new STREQUAL old)
            set(changed TRUE)
        endif()
    endif()
endforeach()
if(changed OR NOT EXISTS ${STAMP})
    file(REMOVE_RECURSE ${PROFILE})
    file(COPY ${RAW}/ DESTINATION ${PROFILE})
    file(TOUCH ${STAMP})
endif()
file(WRITE ${RAW}.binaries "${binaries}")
