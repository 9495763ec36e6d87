// SPDX-License-Identifier: MIT
// The program as the machine runs it: its entry, its variables and what a
// host may ask of it, for whoever powers the machine on (main, the page,
// tests, benchmarks, fuzz targets, the soak).
#pragma once

#include "../platform/run.h"

const Program& M13Program();
