// Linked into every program that the tests run (the test programs, their child
// programs, the README's examples and the package hosts): a fault that nothing
// handles ends the process at once with the fault's code as its exit code, and
// says so on standard error. Without it, a program that faults after any thread
// has run can end with 0 under Wine. It prints nothing while nothing faults.
// Self-contained (Windows headers only), so that hosts built outside this
// project can compile it too.
#include <windows.h>

namespace {

const char kStart[] = "crash guard: unhandled exception 0x";
const char kAt[] = " at 0x";
const char kEnd[] = ", the process ends with its code\n";

// Copies the text (without its terminator) to out; returns the end of the copy.
char* Append(char* out, const char* text)
{
    while (*text)
        *out++ = *text++;
    return out;
}

// Writes value as 8 hex digits at out; returns their end.
char* AppendHex(char* out, DWORD value)
{
    for (int i = 7; i >= 0; --i, value >>= 4)
        out[i] = "0123456789ABCDEF"[value & 15];
    return out + 8;
}

LONG WINAPI EndOnUnhandledFault(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    // Only the kernel's own calls here: the fault may have struck inside the
    // runtime, holding its locks.
    char message[sizeof kStart + sizeof kAt + sizeof kEnd + 2 * 8];
    char* end = Append(message, kStart);
    end = AppendHex(end, record->ExceptionCode);
    end = Append(end, kAt);
    end = AppendHex(end, static_cast<DWORD>(reinterpret_cast<DWORD_PTR>(record->ExceptionAddress)));
    end = Append(end, kEnd);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, static_cast<DWORD>(end - message), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Installed before main, after the C runtime's start-up has set its own filter.
struct Install {
    Install() { SetUnhandledExceptionFilter(&EndOnUnhandledFault); }
} g_install;

}  // namespace
