# The host's real SDK, under the names of the two libraries that standin/host makes otherwise.

set(KOR_SDK "" CACHE PATH "Where the host's SDK has its include/ and lib/")
cmake_path(ABSOLUTE_PATH KOR_SDK OUTPUT_VARIABLE sdk)

# Not find_path and find_library: they also look elsewhere, and a cross toolchain's rules would send
# them into its root.
set(missing "")
foreach(file IN ITEMS
        include/kor/LogName.h
        include/kor/MqttClient.h
        include/kor/PluginBase.h
        include/kor/PluginRegistration.h
        include/kor/WebApiBasic.h
        lib/libVivOVACommon.so
        lib/libVivOVAPlugins.so)
    if(NOT EXISTS "${sdk}/${file}")
        string(APPEND missing "\n  ${file}")
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "The SDK in KOR_SDK='${KOR_SDK}' lacks:${missing}")
endif()

foreach(library IN ITEMS VivOVACommon VivOVAPlugins)
    add_library(${library} INTERFACE)
    target_link_libraries(${library} INTERFACE
        "${sdk}/lib/lib${library}.so" Poco::Foundation Poco::JSON Poco::Net)
    target_include_directories(${library} SYSTEM INTERFACE "${sdk}/include")
    # Ours are searched last of all, which leaves them only Export.h to supply.
    target_compile_options(${library} INTERFACE "-idirafter${PROJECT_SOURCE_DIR}/include")
endforeach()
