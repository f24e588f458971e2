/* The export of our archiver DLL, UnZip32.dll: the engine's second zip row calls it with its
   command line ("-x -o -j --i archive folder *.ext"). unzip32.def names the export. */
#include "archiver/archiver_win32.h"

#include <windows.h>

int WINAPI Archiver(HWND window, LPCSTR command, LPSTR output, DWORD output_size) {
    (void)window;
    if (output != NULL && output_size > 0)
        output[0] = 0;
    return ArchiverRun(command);
}
