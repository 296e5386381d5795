#include "protocol/xmodem.h"
