#pragma once
// The second base screen lives with the first.
#include "OD_OsnovnaPrazna.h"
