// The program's version, in one place: the banner, the about box and the version resource
// read it. Plain #defines, since the resource compiler reads this too.
#pragma once

#define VORLAN_VERSION_MAJOR 0
#define VORLAN_VERSION_MINOR 9
#define VORLAN_VERSION_PATCH 0

#define VORLAN_STRINGIZE_(x) #x
#define VORLAN_STRINGIZE(x) VORLAN_STRINGIZE_(x)
#define VORLAN_VERSION_STRING                                                                      \
    VORLAN_STRINGIZE(VORLAN_VERSION_MAJOR)                                                         \
    "." VORLAN_STRINGIZE(VORLAN_VERSION_MINOR) "." VORLAN_STRINGIZE(VORLAN_VERSION_PATCH)
// The banner's first line: the program's name, the word Ver and the number.
#define VORLAN_VERSION_TEXT "VORLAN Ver" VORLAN_VERSION_STRING
// The banner's third line, the owner's.
#define VORLAN_OWNER_TEXT "The VORLAN developers"
