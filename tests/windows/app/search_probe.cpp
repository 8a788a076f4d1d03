// A DLL that does nothing, for webview_host_test: its copies are put where the
// application must not take a DLL loaded by name from (the current folder, a folder
// on PATH) and where it may (the executable's folder).
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
