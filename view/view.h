// tx3info and tx3view: what a conversion run wrote, counted and drawn.
//
//   tx3info FILE.TX3 [MORE.TX3 ...] [--json] [--dxf DRAWING.dxf [-- MODIFIERS...]]
//       counts per part, file and run as an aligned table or one JSON document;
//       with --dxf the drawing's entities by type beside them, and which of
//       them the converter, given MODIFIERS, converts.
//   tx3view FILE.TX3 [MORE.TX3 ...] [-o OUT.svg | --html OUT.html] [--part NAME]
//           [--view top|front|side|iso] [--width PX]
//       one part with its sub-parts expanded, as SVG, or as a page with the
//       four views and the tx3info table.
//
// Both read and write through the driver's file system and console, so that
// tests run them in memory. The return value is the exit status.
#pragma once

#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/file_system.h"

namespace tarnex::view {

int tx3info(const std::vector<std::string>& args, FileSystem& fs, Console& console);
int tx3view(const std::vector<std::string>& args, FileSystem& fs, Console& console);

}  // namespace tarnex::view
