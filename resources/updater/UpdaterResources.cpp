// The library's own source file, which a static library must have. The
// pictures are registered by the resource object that qt_add_resources links
// into every program using the library.
#include "UpdaterResources.h"
