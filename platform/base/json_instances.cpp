// The one compilation of the JSON library's class templates that json_instances.h declares.
#include "platform/base/json_instances.h"

ZAVRO_JSON_INSTANCES()
