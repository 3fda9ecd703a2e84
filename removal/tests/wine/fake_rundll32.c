/* Stands in for rundll32 in the Wine tests. The tests install it as
 * rundll32.exe in the test prefix's own system directory, where Tidewell's
 * commands find it, and make Wine run it instead of its builtin rundll32
 * (WINEDLLOVERRIDES=rundll32.exe=n: Wine loads a program of its system
 * directory as builtin first). It prints the arguments it received, each in
 * brackets, so the transcript shows exactly how the queue or driver name
 * arrived, and exits with a code chosen by the name:
 * "Jammed" -> 1801, "Negative" -> -3, anything else -> 0. */
#include <string.h>
#include <windows.h>

static void Write(const char* text) {
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)strlen(text), &written, NULL);
}

int main(int argc, char** argv) {
    int exitCode = 0;
    Write("rundll32:");
    for (int i = 1; i < argc; ++i) {
        Write(" [");
        Write(argv[i]);
        Write("]");
        if (strstr(argv[i], "Jammed") != NULL) exitCode = 1801;
        if (strstr(argv[i], "Negative") != NULL) exitCode = -3;
    }
    Write("\r\n");
    return exitCode;
}
