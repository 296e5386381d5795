#include "protocol/monitor.h"
