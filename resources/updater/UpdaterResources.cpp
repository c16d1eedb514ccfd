// Anchors the generated pictures in the library; the pictures themselves are
// registered by the resource object that qt_add_resources links in.
#include "UpdaterResources.h"
