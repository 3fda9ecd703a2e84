/* Prints the application manifest embedded in an executable (resource 1 of
 * type RT_MANIFEST, the one Windows reads when it starts the program). */
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    HMODULE module = LoadLibraryExA(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (module == NULL) return 3;
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    if (resource == NULL) return 4;
    HGLOBAL loaded = LoadResource(module, resource);
    DWORD size = SizeofResource(module, resource);
    if (loaded == NULL || size == 0) return 5;
    fwrite(LockResource(loaded), 1, size, stdout);
    return 0;
}
