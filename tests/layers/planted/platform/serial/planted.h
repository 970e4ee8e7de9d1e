// A stand-in that reaches up into the program's state.
#pragma once

#include "core/state.h"
#include "platform/host.h"
