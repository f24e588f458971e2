// Resource ids of the layer tests' own dialog.
#pragma once

#define TestDialogId 101
#define TestDialogEdit 1001
