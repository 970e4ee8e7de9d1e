// A part that reaches sideways into another on its floor.
#pragma once

#include "mainwindow/dispform.h"
#include "reports/report_view.h"
