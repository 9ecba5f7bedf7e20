# Runs ostrel-demo --auto and checks its exit code, the main lines of its trace and its pictures.
#   -DDEMO=<program> -DSHOTS=<folder>: the update, which must end with the controller running
#       the carried firmware, and the three pictures in the folder.
#   -DDEMO=<program> -DFAULT=refuse-boot: the controller refuses the boot request; the demo must
#       report the program's error box and fail.
#   -DDEMO=<program> -DSHOTS=<folder> -DMODE=eeprom: the engineering window burns a small image
#       into the controller's EEPROM and verifies it; the EEPROM must hold it afterwards.
set(shots demo-1-polling.png demo-2-writing.png demo-3-finished.png)
if(MODE STREQUAL "dfu")
    # A boot-loader image of 3000 bytes (text is as good as any bytes here).
    set(image ${SHOTS}/demo-boot-loader.bin)
    file(MAKE_DIRECTORY ${SHOTS})
    string(REPEAT "Ostrel demo boot loader image 0123456789 abcdefghijklmnopqrstuvwxyz.\n" 60 text)
    string(SUBSTRING "${text}" 0 3000 text)
    file(WRITE ${image} "${text}")
    set(shots demo-1-polling.png demo-engineering.png demo-2-writing.png demo-3-finished.png)
    foreach(shot IN LISTS shots)
        file(REMOVE ${SHOTS}/${shot})
    endforeach()
    set(arguments --engineering --update dfu ${image} --auto --screenshot ${SHOTS})
    set(expected_result 0)
    set(expected_lines
        "identity shown: VID 0x1a2b, PID 0x331"
        "engineering mode: the demo presses \"更新DFU\""
        "message box \"Frimware Update Message\" \\(information\\): Finished!"
        "boot-loader area holds the image: 3000 bytes"
        "demo finished: the controller's boot-loader area holds the image")
elseif(MODE STREQUAL "eeprom")
    set(shots demo-1-polling.png demo-engineering.png demo-eeprom-burning.png
              demo-eeprom-verified.png)
    foreach(shot IN LISTS shots)
        file(REMOVE ${SHOTS}/${shot})
    endforeach()
    set(arguments --engineering --eeprom --auto --screenshot ${SHOTS})
    set(expected_result 0)
    set(expected_lines
        "identity shown: VID 0x1a2b, PID 0x331"
        "EEPROM demo: the demo presses \"燒錄\""
        "message box \"Frimware Update Message\" \\(information\\): 燒錄完成!!"
        "EEPROM demo: the demo presses \"驗證\""
        "message box \"Frimware Update Message\" \\(information\\): 驗證完成!!"
        "the controller's EEPROM holds the image: 128 bytes compared"
        "demo finished: the controller's EEPROM holds the burnt image")
elseif(FAULT)
    set(arguments --auto --fault ${FAULT})
    set(expected_result 1)
    set(expected_lines
        "boot-mode query: the application answers, not in boot mode yet"
        "command set failed: 00 C4 05 10 00"
        "message box \"Frimware Update Message\" \\(error\\): 無法清除Code Flash"
        "demo FAILED: the program reported an error: 無法清除Code Flash")
else()
    foreach(shot IN LISTS shots)
        file(REMOVE ${SHOTS}/${shot})
    endforeach()
    set(arguments --auto --screenshot ${SHOTS})
    set(expected_result 0)
    set(expected_lines
        "virtual controller plugged in"
        "device found: "
        "identity shown: VID 0x1a2b, PID 0x331"
        "firmware version 21"
        "boot request"
        "boot mode reached"
        "write start"
        "sector  1/12 written"
        "sector 12/12 confirmed"
        "write end"
        "restart"
        "message box \"Frimware Update Message\" \\(information\\): Finished!"
        "controller back on the bus running its application"
        "flash holds the expected image"
        "demo finished")
endif()

execute_process(
    COMMAND ${DEMO} ${arguments}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
message("${output}")
if(errors)
    message("stderr:\n${errors}")
endif()
if(NOT result EQUAL expected_result)
    string(JOIN " " shown ${arguments})
    message(FATAL_ERROR "ostrel-demo ${shown} ended with ${result}, not ${expected_result}")
endif()
foreach(line IN LISTS expected_lines)
    if(NOT output MATCHES "${line}")
        message(FATAL_ERROR "the trace lacks \"${line}\"")
    endif()
endforeach()
if(NOT FAULT)
    foreach(shot IN LISTS shots)
        if(NOT EXISTS ${SHOTS}/${shot})
            message(FATAL_ERROR "no picture ${SHOTS}/${shot}")
        endif()
    endforeach()
endif()
