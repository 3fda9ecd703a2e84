/* Stands in for pnputil in the Wine tests (Wine has none). The tests install
 * it as pnputil.exe in the test prefix's own system directory, next to the
 * stand-in rundll32.
 * "pnputil -e" copies pnputil-listing.txt from the folder named by the
 * environment variable TIDEWELL_STANDIN_FILES (each test's own folder; Tidewell
 * and the command interpreter pass their environment on) to standard output
 * byte for byte, as a code-page-936 listing with CR LF line ends; without the
 * variable or the file it exits with 2.
 * "pnputil -d NAME" prints the name it got and exits with 5 for oem7.inf
 * (a package in use), 0 otherwise. Anything else exits with 87. */
#include <string.h>
#include <windows.h>

static void WriteBytes(const char* bytes, DWORD count) {
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, count, &written, NULL);
}

static void Write(const char* text) {
    WriteBytes(text, (DWORD)strlen(text));
}

static int PrintListing(void) {
    static const char kListingName[] = "\\pnputil-listing.txt";
    char path[MAX_PATH + sizeof kListingName];
    const DWORD length = GetEnvironmentVariableA("TIDEWELL_STANDIN_FILES", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 2;
    strcpy(path + length, kListingName);
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return 2;
    char buffer[4096];
    DWORD got;
    while (ReadFile(file, buffer, sizeof buffer, &got, NULL) && got > 0) WriteBytes(buffer, got);
    CloseHandle(file);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "-e") == 0) return PrintListing();
    if (argc == 3 && strcmp(argv[1], "-d") == 0) {
        Write("pnputil: deleting [");
        Write(argv[2]);
        Write("]\r\n");
        return strcmp(argv[2], "oem7.inf") == 0 ? 5 : 0;
    }
    return 87;
}
