#include <windows.h>

// The module does no work of its own at load, at unload or for threads.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
