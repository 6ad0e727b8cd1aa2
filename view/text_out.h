// Text forms shared by the reports: aligned tables and JSON and XML strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnex::view {

// Columns two blanks apart, each as wide as its widest cell; `align` holds
// 'l' or 'r' per column. Trailing blanks are dropped.
class Table {
public:
    Table(std::vector<std::string> header, std::string align);
    void add(std::vector<std::string> cells);
    std::string text() const;

private:
    std::vector<std::vector<std::string>> rows_;
    std::string align_;
};

// A JSON string literal. Bytes above 127 are taken as Latin-1 and escaped, so
// the document is plain ASCII whatever the names hold.
std::string json_string(std::string_view text);

// Text for XML character data and attribute values: markup characters as
// references, bytes above 127 as Latin-1 references, other control bytes as '?'.
std::string xml_text(std::string_view text);

}  // namespace tarnex::view
