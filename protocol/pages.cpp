#include "protocol/pages.h"
