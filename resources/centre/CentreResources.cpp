// Anchors the generated faces in the library; the faces themselves are
// registered by the resource object that qt_add_resources links in.
#include "CentreResources.h"
