// Resource ids of the layer tests' own dialog.
#pragma once

#define TestDialogId 9101 // clear of the program's own dialog ids
#define TestDialogEdit 1001
