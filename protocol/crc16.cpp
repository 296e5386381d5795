#include "protocol/crc16.h"
