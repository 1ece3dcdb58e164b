#include "platform/cp1251.h"
