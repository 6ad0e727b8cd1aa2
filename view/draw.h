// Drawing one part of a run with its sub-parts expanded, as SVG.
#pragma once

#include <cstddef>
#include <string>

#include "view/file_set.h"

namespace tarnex::view {

enum class ViewKind { top, front, side, iso };

// "top", "front", "side", "iso"; false for any other name.
bool view_from_name(const std::string& name, ViewKind& view);
const char* view_name(ViewKind view);

struct DrawOptions {
    ViewKind view = ViewKind::top;
    int width = 1200;        // of the picture, in pixels; its height follows the drawing
    bool standalone = true;  // with the XML declaration (false: for inline use in a page)
};

struct Drawing {
    std::string svg;
    int width = 0, height = 0;
    long left_out = 0;  // elements smaller than half a pixel, not drawn
    long merged = 0;    // elements drawn onto the very pixels of an earlier one
    std::string notes;  // lines for the standard error stream (parts that refer to themselves, too deep)
};

// Draws part `part_index` (0-based) of file `file` of `files`.
Drawing draw(FileSet& files, std::size_t file, std::size_t part_index, const DrawOptions& options);

// The colour of an index of the standard 256-colour palette of drawings, as
// "#rrggbb"; 7 (and 0 and anything outside 1..255) is dark, for a light background.
std::string palette_colour(int index);

}  // namespace tarnex::view
