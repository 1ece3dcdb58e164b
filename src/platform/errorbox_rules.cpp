#include "platform/errorbox_rules.h"
