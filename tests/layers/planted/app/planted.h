// The program's wiring: it may include every folder below it.
#pragma once

#include "platform/host.h"
#include "scheduler/autofrm.h"
#include "stations/station_window.h"
#include "tools/wendock/wendock_logic.h"
