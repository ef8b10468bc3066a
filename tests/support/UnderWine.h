// Whether a Windows test runs under Wine, which draws and files some things its own way.
#pragma once
#ifdef _WIN32
#include <windows.h>
#endif

namespace relay::test {

inline bool UnderWine() {
#ifdef _WIN32
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace relay::test
