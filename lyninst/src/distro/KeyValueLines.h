#pragma once
// Lines of the form "key = value" (release files, kernel configurations).
#include "fs/StringOps.h"

#include <istream>
#include <string>
#include <vector>

namespace qel {

// Calls visit(key, value) for each "key = value" line of in, both trimmed;
// lines with fewer than two pieces are skipped. visit returns false to stop.
template <typename Visit>
void forEachKeyValue(std::istream& in, Visit visit) {
    std::string line;
    std::vector<std::string> pieces;
    while (std::getline(in, line)) {
        fs::split(line, '=', pieces, true);
        if (pieces.size() < 2)
            continue;
        if (!visit(pieces[0], pieces[1]))
            return;
    }
}

} // namespace qel
