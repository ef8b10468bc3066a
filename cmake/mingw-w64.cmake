# Cross-builds for Windows x64 with Debian's mingw-w64 (the posix thread model, which std::thread
# and the coroutines need). RELAY_WINDOWS_DEPS names the prefix that scripts/windows-build fills
# with OpenSSL, pugixml, GoogleTest and the header-only libraries built for Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(tool_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tool_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tool_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${tool_prefix}-windres)

set(RELAY_WINDOWS_DEPS "$ENV{RELAY_WINDOWS_DEPS}" CACHE PATH "Prefix of the dependencies built for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${tool_prefix} ${RELAY_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run from their own folder on a machine with nothing else installed: no runtime DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows 10 and later; Asio reads the target version from _WIN32_WINNT.
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)

set(OPENSSL_USE_STATIC_LIBS TRUE)
set(Boost_NO_BOOST_CMAKE ON)

# ctest and the test discovery run the Windows programs through Wine.
# Its own Wine prefix in the build tree keeps the tests apart from a user's Wine set-up.
find_program(RELAY_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(RELAY_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wine ${RELAY_WINE})
endif()
