/*
 * Lays out text tables and escapes strings for JSON and XML. A Table only stores its rows, the
 * header being the first, and text() goes over them twice: once for the column widths, once to
 * write them. The two escape functions turn bytes from 0x7F up into the code point of the same
 * number, so their output is plain ASCII.
 */
#include "view/text_out.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tarnex::view {

Table::Table(std::vector<std::string> header, std::string align) : align_(std::move(align)) {
    rows_.push_back(std::move(header));
}

void Table::add(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

std::string Table::text() const {
    std::vector<std::size_t> width;
    for (const auto& row : rows_) {
        // Rows may differ in length; the longest sets the number of columns.
        if (width.size() < row.size()) width.resize(row.size(), 0);
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    }
    std::string out;
    for (const auto& row : rows_) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) line += "  ";
            std::string pad(width[c] - row[c].size(), ' ');
            // Columns beyond the end of align_ are set left, like those with a letter other than
            // 'r'.
            bool right = c < align_.size() && align_[c] == 'r';
            line += right ? pad + row[c] : row[c] + pad;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
            out += buffer;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string xml_text(std::string_view text) {
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                if (c >= 0x7F) {
                    char buffer[12];
                    std::snprintf(buffer, sizeof buffer, "&#x%X;", static_cast<unsigned>(c));
                    out += buffer;
                } else if (c < 0x20 && ch != '\t' && ch != '\n') {
                    // XML 1.0 allows these control characters not even as references, so a
                    // question mark takes their place.
                    out += '?';
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

}  // namespace tarnex::view
