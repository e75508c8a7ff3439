#include "core/core_services.h"

#include <lzoconf.h>

CoreServices theCoreServices{_lzo_config_check, nullptr};
