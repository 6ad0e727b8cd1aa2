// The run driver: what the command-line program offers.
//   run.h          run(args, fs, console): a whole conversion, exit status; prusage
//   status_line.h  StatusLine: the one-line progress display, error lines, skipped types
//   console.h      Console: the error and output streams (process or in memory)
//   file_system.h  FileSystem: every file a run opens (disk or in memory), outputs put in place whole
//   settings.h     RunSettings: tolerance, symbol file, output base name
//   alloc_budget.h AllocBudget: record allocations, refusable in tests
//   budgeted_list.h BudgetedList: a list of records that appends through the budget
//   numerals.h     is_digit, is_space, kPow10: shared by number reading and writing
//   name_index.h   NameIndex: name to record number, looked up by string_view
//   fatal_error.h  FatalError: a failure that ends the run with status 1
#pragma once

#include "driver/alloc_budget.h"
#include "driver/budgeted_list.h"
#include "driver/console.h"
#include "driver/fatal_error.h"
#include "driver/file_system.h"
#include "driver/name_index.h"
#include "driver/numerals.h"
#include "driver/run.h"
#include "driver/settings.h"
#include "driver/status_line.h"
