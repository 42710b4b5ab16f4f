// Plain-text tables whose columns line up on a terminal, wide characters included.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace tool {

class Table {
public:
    // A header per column; a header starting with '>' names a right-aligned column.
    explicit Table(std::vector<std::string> headers);
    void add(std::vector<std::string> row);
    void print(std::ostream &out) const;

private:
    std::vector<std::string> headers_;
    std::vector<bool> right_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace tool
