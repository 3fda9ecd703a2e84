/* A program planted in the folder Tidewell is started from, under the name of
 * a command Tidewell runs (rundll32.com, pnputil.exe, ...). If it is ever run,
 * it leaves a marker next to itself: its own file name with ".ran" appended. */
#include <windows.h>

int main(void) {
    char path[MAX_PATH + 8];
    const DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    lstrcpyA(path + length, ".ran");
    HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (marker == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(marker);
    return 0;
}
