// expect: storage/database_core\.h: No such file
// The owner of the connection hands it out: the core's alone.
#include "storage/database_core.h"
