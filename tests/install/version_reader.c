/* Prints the version resource of each file named on the command line:
 * "NAME FILEVERSION a.b.c.d PRODUCTVERSION a.b.c.d STRING s", read through
 * GetFileVersionInfo as Windows Explorer and installers read it. */
#include <stdio.h>
#include <windows.h>

/* Returns 0 once the version line is printed and 1 on a failure, so that main can add the results
   up. */
static int PrintVersion(const char* path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) {
        printf("%s: no version resource\n", path);
        return 1;
    }
    static char data[65536];
    if (size > sizeof data || !GetFileVersionInfoA(path, 0, size, data)) {
        printf("%s: version resource unreadable\n", path);
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT fixedLength = 0;
    char* text = NULL;
    UINT textLength = 0;
    /* Both pointers lead into data, so they hold only until the next call refills it. Strings are
       looked up under 040904B0 alone; a resource that keeps them under another table ends here. */
    if (!VerQueryValueA(data, "\\", (void**)&fixed, &fixedLength) ||
        !VerQueryValueA(data, "\\StringFileInfo\\040904B0\\FileVersion", (void**)&text,
                        &textLength)) {
        printf("%s: version fields missing\n", path);
        return 1;
    }
    /* Ends just past the last separator of either kind: "out\bin/tool.exe" gives "tool.exe", and a
       path without one stays whole. */
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/') {
            name = c + 1;
        }
    }
    /* Each DWORD packs two parts, high word first: a dwFileVersionMS of 0x00020005 prints as 2.5. */
    printf("%s FILEVERSION %u.%u.%u.%u PRODUCTVERSION %u.%u.%u.%u STRING %s\n", name,
           (unsigned)HIWORD(fixed->dwFileVersionMS), (unsigned)LOWORD(fixed->dwFileVersionMS),
           (unsigned)HIWORD(fixed->dwFileVersionLS), (unsigned)LOWORD(fixed->dwFileVersionLS),
           (unsigned)HIWORD(fixed->dwProductVersionMS), (unsigned)LOWORD(fixed->dwProductVersionMS),
           (unsigned)HIWORD(fixed->dwProductVersionLS), (unsigned)LOWORD(fixed->dwProductVersionLS), text);
    return 0;
}

int main(int argc, char** argv) {
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        failures += PrintVersion(argv[i]);
    }
    return failures == 0 ? 0 : 1;
}
