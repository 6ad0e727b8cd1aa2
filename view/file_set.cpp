/*
 * Turns the sub-part references of a run into a file index and a part index. load() reads the
 * given files through add(), which keeps files_ and stems_ in step; resolve() takes a reference's
 * file number through the part's SUBFIL list to file_for(), which compares stems. A resolve can
 * add one file to the set, so callers must expect it to grow.
 */
#include "view/file_set.h"

#include <algorithm>
#include <utility>

namespace tarnex::view {

namespace {

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string directory_of(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string stem_of(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The directory is already cut off, so a dot in a folder name does not count. Only the last
    // extension goes: "out/a.b.tx3" gives "A.B".
    std::size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    return upper(std::move(base));
}

std::optional<std::string> FileSet::add(const std::string& name, std::string_view bytes) {
    // Entered before reading, because read_parts fills the parts in place.
    files_.push_back({name, {}});
    stems_.push_back(stem_of(name));
    std::optional<tx3::ReadError> fault = tx3::read_parts(bytes, files_.back().parts);
    if (!fault) return std::nullopt;
    return fault->line > 0 ? name + ":" + std::to_string(fault->line) + ": " + fault->what : name + ": " + fault->what;
}

std::optional<std::string> FileSet::load(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::optional<InputData> input = fs_.read_file(name);
        if (!input) return name + ": cannot be read";
        if (std::optional<std::string> fault = add(name, input->bytes())) return fault;
    }
    return std::nullopt;
}

std::optional<std::size_t> FileSet::file_for(const std::string& entry) {
    std::string stem = stem_of(entry);
    for (std::size_t f = 0; f < stems_.size(); ++f) {
        if (stems_[f] == stem) return f;
    }
    if (!search_beside_ || files_.empty() || error_) return std::nullopt;
    // Each stem is searched for once, however many references name it.
    if (std::find(looked_for_.begin(), looked_for_.end(), stem) != looked_for_.end()) return std::nullopt;
    looked_for_.push_back(stem);
    const std::string dir = directory_of(files_.front().name);
    std::size_t dot = entry.rfind('.');
    const std::string base = entry.substr(0, dot);
    for (const std::string& candidate : {dir + base + ".TX3", dir + base + ".tx3"}) {
        std::optional<InputData> input = fs_.read_file(candidate);
        if (!input) continue;
        error_ = add(candidate, input->bytes());
        // The index is returned even when add() reported a fault; error_ then also stops later
        // searches.
        return files_.size() - 1;
    }
    return std::nullopt;
}

Target FileSet::resolve(const tx3::Part& part, const tx3::SubPart& sub) {
    Target t;
    std::optional<std::size_t> f;
    // file_num counts from 1: 2 picks subfil[1], while 0 or a number past the list counts as an
    // absent file.
    if (sub.file_num >= 1 && static_cast<std::size_t>(sub.file_num) <= part.subfil.size()) {
        f = file_for(part.subfil[static_cast<std::size_t>(sub.file_num - 1)]);
    }
    if (!f) {
        t.file_absent = true;
        bool character = sub.name.size() == 1 && tx3::symbol_number(sub.name[0]) == sub.sub_num;
        t.kind = character ? Target::symbol : Target::missing;
        return t;
    }
    t.file = *f;
    const std::vector<tx3::Part>& parts = files_[*f].parts;
    // The file is there but the position is not: kind stays missing and file_absent stays false.
    if (sub.sub_num < 1 || static_cast<std::size_t>(sub.sub_num) > parts.size()) return t;
    t.part_index = static_cast<std::size_t>(sub.sub_num - 1);
    if (!parts[t.part_index].empty) t.kind = Target::part;
    return t;
}

}  // namespace tarnex::view
