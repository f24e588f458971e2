// Resource ids of the layer tests' own dialog.
#pragma once

#define TestDialogId 9101 // clear of the program's own dialog ids
#define TestDialogEdit 1001
#define TestResizeDialogId 9102 // resizable: an edit that grows, a button that follows the corner
#define TestResizeEdit 1001
#define TestResizeButton 1002
#define TestResizeLabel 1003
